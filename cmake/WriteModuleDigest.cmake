# cmake -DMODULE=path -P WriteModuleDigest.cmake: writes the SHA-256 digest of the module beside it
# (path.sha256), which the program checks before it loads the module.
file(SHA256 "${MODULE}" digest)
file(WRITE "${MODULE}.sha256" "${digest}\n")
