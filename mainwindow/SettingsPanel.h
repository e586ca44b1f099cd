#pragma once

#include "settings/EffectSettings.h"

#include <QList>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zarnivo {

// The 设置 panel: a small window of its own, beside the preview, with one field per setting of
// the effect shown (colour swatch and hex field, spin box and slider, text, check box, choice,
// editable list, address). It only edits values: each accepted change is emitted, and whoever
// owns the code writes it in. A value it cannot take is named beside its field and not emitted.
class SettingsPanel : public QWidget {
    Q_OBJECT

public:
    explicit SettingsPanel(QWidget* parent = nullptr);
    ~SettingsPanel() override;

    // Shows the fields of an effect, holding values (one per setting). kept: the values are the
    // user's from an earlier visit, which the panel says.
    void showEffect(
        const QString& title, const EffectSettings& settings, const QList<SettingValue>& values, bool kept);
    // No effect is shown (the code window holds a text that is not an effect).
    void showNoEffect();

    const QList<SettingValue>& values() const { return m_values; }
    // The field of a setting (for the keyboard and for tests), by its index.
    QWidget* fieldOf(qsizetype index) const;
    // The note beside a field: why a value was refused or clamped; empty when none.
    QString noteOf(qsizetype index) const;
    QString statusText() const;

    // How the colour dialog is asked; QColorDialog by default. Returns an invalid colour when
    // the user cancelled.
    using ColourAsker = std::function<QColor(const QColor& initial, QWidget* parent)>;
    void setColourAsker(ColourAsker asker) { m_askColour = std::move(asker); }

signals:
    void valuesChanged(const QList<SettingValue>& values);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Field;
    void rebuild();
    QWidget* buildField(qsizetype index, Field& field);
    // A value the user gave for a setting: checked, noted, and emitted when usable.
    // typing: the value comes from a field the user is typing in, whose text stays as typed.
    void offer(qsizetype index, const SettingValue& value, bool typing = false);
    void showValue(qsizetype index, bool typing = false);
    void restoreDefaults();

    EffectSettings m_settings;
    QList<SettingValue> m_values;
    std::vector<std::unique_ptr<Field>> m_fields;
    QLabel* m_title = nullptr;
    QLabel* m_status = nullptr;
    QScrollArea* m_scroll = nullptr;
    QPushButton* m_restore = nullptr;
    ColourAsker m_askColour;
    bool m_updating = false;
};

} // namespace zarnivo
