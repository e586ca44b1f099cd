#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class StudioWindow;
}

namespace zarnivo {

// The small window about the studio that made the program: a fixed text in the Protein skin,
// nothing to operate. Each showing is a fresh window that frees itself once closed.
class StudioWindow : public QDialog {
    Q_OBJECT

public:
    explicit StudioWindow(QWidget* parent = nullptr);
    ~StudioWindow() override;

    QString text() const;
    // The text's font size, after shrinking to fit the face the system uses for it.
    int textPixelSize() const;
    // The room the panel leaves the text.
    QSize textRoom() const;
    // How far down the text's glyphs reach: its lines' boxes, less what the last line leaves empty.
    int textInkHeight() const;

private:
    void fitText();
    void placeBesideMainWindow();

    std::unique_ptr<Ui::StudioWindow> ui;
};

} // namespace zarnivo
