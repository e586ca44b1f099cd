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

private:
    std::unique_ptr<Ui::StudioWindow> ui;
};

} // namespace zarnivo
