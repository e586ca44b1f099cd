#pragma once

#include <QProxyStyle>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QTreeView;
class QWidget;

namespace zarnivo {

// The DeepBlue skin of the main window, drawn in code rather than by a style sheet: the window
// is the first thing the program shows, and a style sheet's polish of every control costs about
// as much as the rest of the window put together. Flat picture buttons show a bevel only under
// the pointer or while pressed; scroll bars are the skin's blue.
class DeepBlueStyle : public QProxyStyle {
    Q_OBJECT

public:
    DeepBlueStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
        const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
        QStyleHintReturn* returnData = nullptr) const override;
    // The line edits' clear button draws the skin's own picture, and only once it shows: the
    // style's stock picture is a PNG whose loading first loads every image format plugin.
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
        const QWidget* widget = nullptr) const override;

    // Gives a window the skin's colours and fonts. Called before its controls are made, so that
    // they are laid out once, in the skin's font; the style itself is the application's
    // (initSkin() sets it).
    static void applyToWindow(QWidget* window);
    // The main window's controls that the skin draws in its own way.
    struct Controls {
        QFrame* toolbarPanel;
        QLabel* codeLabel;
        QTreeView* catalogue;
        QPlainTextEdit* codeView;
    };
    // Gives the window's controls their borders, colours and fonts. The catalogue and the code
    // window show the keyboard focus as a border in the skin's blue, 2 px wide.
    static void applyToControls(const Controls& controls);
};

} // namespace zarnivo
