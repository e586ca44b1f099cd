#pragma once

#include <QString>
#include <stdexcept>

namespace zarnivo {

// A failure whose message is meant for the user: it says, in the program's language, what failed
// and why. The program's own kinds of failure (a data file, the program's folder, a piece of
// music) derive from it, so a handler can show any of them.
class UserError : public std::runtime_error {
public:
    explicit UserError(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace zarnivo
