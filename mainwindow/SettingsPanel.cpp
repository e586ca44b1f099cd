/*
 * Shows one editor per setting of the effect in the code window, and reports each accepted change
 * as the full list of values. showEffect and showNoEffect store the declarations and values, then
 * rebuild the form, which buildField fills one row at a time. Every edit goes through offer: it
 * checks the value, shows or clears the field's note, stores the value in m_values and emits
 * valuesChanged when the value differs. showValue pushes stored values back into the widgets while
 * m_updating is set, so the widgets' own change signals do not feed back into offer. m_fields and
 * m_values share the index of each setting.
 */
#include "mainwindow/SettingsPanel.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace zarnivo {

namespace {

// The slider always runs from 0 to SliderSteps, spread across the setting's range; with the
// default range 0 to 100, step 250 stands for 25.
constexpr int SliderSteps = 1000;

// A small square filled with the colour text, for the colour button and for each entry of a colour
// list.
QIcon swatch(const QString& colour)
{
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(0x60, 0x60, 0x60));
    painter.setBrush(QColor::fromString(colour));
    painter.drawRect(0, 0, 19, 19);
    return QIcon(pixmap);
}

double numberOf(const QString& text)
{
    // The C locale reads "1.5" whatever the user's locale is; text that does not parse gives 0.
    return QLocale::c().toDouble(text);
}

} // namespace

// Only the widgets of the setting's kind are set and the rest stay null; showValue decides what to
// update by which pointers are set. focus is the widget that takes the label's buddy and is
// returned by fieldOf, and note holds the field's message from the value check.
struct SettingsPanel::Field {
    QLineEdit* line = nullptr;
    QToolButton* swatch = nullptr;
    QDoubleSpinBox* number = nullptr;
    QSlider* slider = nullptr;
    QPlainTextEdit* multiline = nullptr;
    QCheckBox* check = nullptr;
    QComboBox* combo = nullptr;
    QListWidget* list = nullptr;
    QLabel* note = nullptr;
    QWidget* focus = nullptr;
};

SettingsPanel::SettingsPanel(QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_askColour([](const QColor& initial, QWidget* owner) {
        // Every colour pick goes through m_askColour; an invalid colour from it means the pick was
        // cancelled.
        return QColorDialog::getColor(initial, owner, QStringLiteral("选择颜色"));
    })
{
    setObjectName(QStringLiteral("settingsPanel"));
    setWindowTitle(QStringLiteral("设置"));
    auto* layout = new QVBoxLayout(this);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("settingsTitle"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("settingsStatus"));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_restore = new QPushButton(QStringLiteral("恢复默认"), this);
    m_restore->setObjectName(QStringLiteral("restoreDefaultsButton"));
    m_restore->setToolTip(QStringLiteral("每一项都回到特效原来的值，代码窗口里是文件原样的代码"));
    // The restore button is disabled by rebuild when the effect has no settings.
    connect(m_restore, &QPushButton::clicked, this, &SettingsPanel::restoreDefaults);
    layout->addWidget(m_title);
    layout->addWidget(m_status);
    layout->addWidget(m_scroll, 1);
    layout->addWidget(m_restore, 0, Qt::AlignRight);
    resize(340, 480);
    // A new panel starts with the prompt to open an effect and an empty form.
    showNoEffect();
}

SettingsPanel::~SettingsPanel() = default;

void SettingsPanel::showEffect(
    const QString& title, const EffectSettings& settings, const QList<SettingValue>& values, bool kept)
{
    // The values are copied, so the edits change only the panel's copy until valuesChanged hands
    // them out.
    m_settings = settings;
    m_values = values;
    setWindowTitle(QStringLiteral("设置 - %1").arg(title));
    m_title->setText(title);
    QStringList status;
    // This line's opening words are what restoreDefaults looks for to drop it again.
    if (kept)
        status.append(QStringLiteral("保留着你上次在这个特效上改的设置；点“恢复默认”可还原。"));
    // Each problem names the line of the effect's code that could not be read.
    for (const SettingProblem& problem : settings.problems)
        status.append(QStringLiteral("第 %1 行读不懂：%2").arg(problem.line).arg(problem.message));
    if (settings.settings.isEmpty() && settings.problems.isEmpty())
        status.append(QStringLiteral("这个特效没有可以在这里改的设置。"));
    m_status->setText(status.join(u'\n'));
    // The status label is hidden when no line applies, so it takes no space above the form.
    m_status->setVisible(!status.isEmpty());
    rebuild();
}

void SettingsPanel::showNoEffect()
{
    m_settings = {};
    m_values.clear();
    setWindowTitle(QStringLiteral("设置"));
    m_title->setText(QString());
    m_status->setText(QStringLiteral("请先在目录中打开一个特效。"));
    m_status->setVisible(true);
    rebuild();
}

QString SettingsPanel::statusText() const
{
    return m_status->text();
}

QWidget* SettingsPanel::fieldOf(qsizetype index) const
{
    // An index outside the fields gives null rather than failing.
    return index >= 0 && size_t(index) < m_fields.size() ? m_fields[size_t(index)]->focus : nullptr;
}

QString SettingsPanel::noteOf(qsizetype index) const
{
    return index >= 0 && size_t(index) < m_fields.size() ? m_fields[size_t(index)]->note->text() : QString();
}

void SettingsPanel::rebuild()
{
    // The old field records go first; their widgets belong to the old page, which setWidget below
    // replaces, and a scroll area destroys the widget it replaces.
    m_fields.clear();
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    // Row i of the form, m_fields[i] and m_values[i] all belong to setting i.
    for (qsizetype i = 0; i < m_settings.settings.size(); ++i) {
        const SettingDeclaration& setting = m_settings.settings[i].declaration;
        auto field = std::make_unique<Field>();
        QWidget* editor = buildField(i, *field);
        auto* cell = new QWidget;
        auto* column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        column->addWidget(editor);
        // The red note sits under the editor, hidden until offer has a message for it.
        field->note = new QLabel;
        field->note->setWordWrap(true);
        field->note->setStyleSheet(QStringLiteral("color: #b71c1c;"));
        field->note->hide();
        column->addWidget(field->note);
        if (!setting.note.isEmpty()) {
            auto* hint = new QLabel(setting.note);
            hint->setWordWrap(true);
            hint->setStyleSheet(QStringLiteral("color: #666;"));
            column->addWidget(hint);
        }
        QString label = setting.name;
        if (!setting.unit.isEmpty())
            label += QStringLiteral("（%1）").arg(setting.unit);
        auto* name = new QLabel(label + u'：');
        // buildField has already set focus, so the label's shortcut moves to the editor that takes
        // the keys.
        name->setBuddy(field->focus);
        form->addRow(name, cell);
        // The field record must be stored before showValue, which looks it up in m_fields by
        // index.
        m_fields.push_back(std::move(field));
        showValue(i);
    }
    m_scroll->setWidget(page);
    // With no settings there is nothing to restore, so the button is disabled.
    m_restore->setEnabled(!m_settings.settings.isEmpty());
}

QWidget* SettingsPanel::buildField(qsizetype index, Field& field)
{
    const SettingDeclaration& setting = m_settings.settings[index].declaration;
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    // Used on leaving a line edit: offers the text whether or not it is a usable value, so a wrong
    // value gets its note.
    auto textOf = [](QLineEdit* edit) { return SettingValue { edit->text(), {} }; };

    switch (setting.kind) {
    case SettingKind::Colour: {
        field.swatch = new QToolButton;
        field.swatch->setToolTip(QStringLiteral("打开颜色对话框"));
        field.swatch->setAccessibleName(setting.name + QStringLiteral("：选择颜色"));
        field.line = new QLineEdit;
        field.line->setPlaceholderText(QStringLiteral("#RRGGBB"));
        field.line->setMaxLength(9);
        row->addWidget(field.swatch);
        row->addWidget(field.line, 1);
        // Cancelling the colour dialog leaves the value as it was.
        connect(field.swatch, &QToolButton::clicked, this, [this, index] {
            const QColor chosen = m_askColour(QColor::fromString(m_values[index].text), this);
            if (chosen.isValid())
                offer(index, { chosen.name(), {} });
        });
        QLineEdit* line = field.line;
        // typing is true here, so showValue leaves the line's text alone and only the swatch
        // follows.
        connect(field.line, &QLineEdit::textEdited, this, [this, index, line, setting] {
            // While typing only a whole colour is taken; a wrong one is named when the field is left.
            if (checkSettingValue(setting, { line->text(), {} }).usable())
                offer(index, { line->text(), {} }, true);
        });
        connect(field.line, &QLineEdit::editingFinished, this, [this, index, line, textOf] {
            // Only text the user changed is offered. Clearing the flag keeps a second departure
            // from offering the same text again.
            if (line->isModified())
                offer(index, textOf(line));
            line->setModified(false);
        });
        field.focus = field.line;
        break;
    }
    case SettingKind::Number:
    case SettingKind::Integer: {
        const bool whole = setting.kind == SettingKind::Integer;
        // Without a declared range, 0 to 100 is used here, in the slider and in the tooltip.
        const double low = setting.minimum.value_or(0);
        const double high = setting.maximum.value_or(100);
        field.number = new QDoubleSpinBox;
        // Wider than the range, so a number typed outside it is clamped with a note, not
        // silently refused by the box.
        field.number->setRange(-1e9, 1e9);
        // A range of 10 or less gets two decimals: 0 to 5 shows 2.50 and steps by 0.05. Wider
        // ranges get one decimal.
        field.number->setDecimals(whole ? 0 : (high - low <= 10 ? 2 : 1));
        // For whole numbers the step is a hundredth of the range and at least 1: 0 to 1000 steps
        // by 10, 0 to 50 by 1.
        field.number->setSingleStep(
            whole ? std::max(1.0, std::round((high - low) / 100)) : (high - low) / 100);
        // The box then reports a value only when it is committed, not for each key typed.
        field.number->setKeyboardTracking(false);
        field.number->setToolTip(QStringLiteral("范围 %1～%2").arg(low).arg(high));
        field.number->setAccessibleName(setting.name);
        field.slider = new QSlider(Qt::Horizontal);
        field.slider->setRange(0, SliderSteps);
        field.slider->setFocusPolicy(Qt::NoFocus); // the spin box takes the keys
        row->addWidget(field.number);
        row->addWidget(field.slider, 1);
        // 15 significant digits keep the double's value without rounding it to the box's decimals.
        connect(field.number, &QDoubleSpinBox::valueChanged, this, [this, index](double value) {
            if (!m_updating)
                offer(index, { QString::number(value, 'g', 15), {} });
        });
        connect(field.slider, &QSlider::valueChanged, this, [this, index, low, high, whole](int step) {
            if (m_updating)
                return;
            // For the range 0 to 10, step 333 gives 3.33; whole numbers are rounded to integers,
            // others to two decimals.
            double value = low + (high - low) * step / SliderSteps;
            value = whole ? std::round(value) : std::round(value * 100) / 100;
            offer(index, { QString::number(value, 'g', 15), {} });
        });
        field.focus = field.number;
        break;
    }
    case SettingKind::Text:
    case SettingKind::Address: {
        field.line = new QLineEdit;
        if (setting.kind == SettingKind::Address)
            field.line->setPlaceholderText(QStringLiteral("https://… 或 images/…"));
        row->addWidget(field.line);
        QLineEdit* line = field.line;
        connect(field.line, &QLineEdit::textEdited, this, [this, index, line, setting] {
            // Plain text is offered on every key. An address is offered while typing only once the
            // check accepts it; anything else waits for the field to be left.
            if (setting.kind == SettingKind::Text
                || checkSettingValue(setting, { line->text(), {} }).usable())
                offer(index, { line->text(), {} });
        });
        connect(field.line, &QLineEdit::editingFinished, this, [this, index, line, textOf] {
            if (line->isModified())
                offer(index, textOf(line));
            line->setModified(false);
        });
        field.focus = field.line;
        break;
    }
    case SettingKind::MultilineText: {
        field.multiline = new QPlainTextEdit;
        field.multiline->setTabChangesFocus(true);
        // The box is fixed at four lines of text plus a margin.
        field.multiline->setFixedHeight(field.multiline->fontMetrics().lineSpacing() * 4 + 12);
        row->addWidget(field.multiline);
        QPlainTextEdit* edit = field.multiline;
        // textChanged also fires when showValue sets the text, which is why m_updating is checked.
        connect(field.multiline, &QPlainTextEdit::textChanged, this, [this, index, edit] {
            if (!m_updating)
                offer(index, { edit->toPlainText(), {} });
        });
        field.focus = field.multiline;
        break;
    }
    case SettingKind::Switch: {
        field.check = new QCheckBox(QStringLiteral("开"));
        row->addWidget(field.check);
        connect(field.check, &QCheckBox::toggled, this, [this, index](bool on) {
            if (!m_updating)
                offer(index, { on ? QStringLiteral("true") : QStringLiteral("false"), {} });
        });
        field.focus = field.check;
        break;
    }
    case SettingKind::Choice: {
        field.combo = new QComboBox;
        // The options come straight from the declaration; setCurrentText in showValue picks one by
        // its text.
        field.combo->addItems(setting.choices);
        row->addWidget(field.combo);
        connect(field.combo, &QComboBox::currentTextChanged, this, [this, index](const QString& text) {
            if (!m_updating)
                offer(index, { text, {} });
        });
        field.focus = field.combo;
        break;
    }
    case SettingKind::ColourList:
    case SettingKind::TextList: {
        const bool colours = setting.kind == SettingKind::ColourList;
        auto* column = new QVBoxLayout;
        field.list = new QListWidget;
        // Any key starts editing the current item, as well as a double-click or the edit key.
        field.list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
            | QAbstractItemView::AnyKeyPressed);
        field.list->setFixedHeight(field.list->fontMetrics().lineSpacing() * 6 + 12);
        field.list->setToolTip(QStringLiteral("双击或按 F2 修改一项"));
        auto* add = new QPushButton(QStringLiteral("添加"));
        auto* remove = new QPushButton(QStringLiteral("删除"));
        column->addWidget(add);
        column->addWidget(remove);
        column->addStretch();
        row->addWidget(field.list, 1);
        row->addLayout(column);
        QListWidget* list = field.list;
        // Reads the list as shown, each item trimmed; the whole list is offered, never a single
        // item.
        auto items = [list] {
            QStringList all;
            for (int i = 0; i < list->count(); ++i)
                all.append(list->item(i)->text().trimmed());
            return all;
        };
        connect(field.list, &QListWidget::itemChanged, this, [this, index, items] {
            if (!m_updating)
                offer(index, { {}, items() });
        });
        connect(add, &QPushButton::clicked, this, [this, index, list, items, colours] {
            QString item = QStringLiteral("新的一项");
            // A colour list asks for the colour first; cancelling adds nothing.
            if (colours) {
                const QColor chosen = m_askColour(QColor(Qt::white), this);
                if (!chosen.isValid())
                    return;
                item = chosen.name();
            }
            QStringList all = items();
            // The new item goes after the current row, or at the end when no row is current: with
            // three items and row 0 current, it goes in at 1.
            const int at = list->currentRow() < 0 ? int(all.size()) : list->currentRow() + 1;
            all.insert(at, item);
            offer(index, { {}, all });
            // offer has already rebuilt the list through showValue, so the new row exists to
            // select. A text item is opened for editing at once.
            list->setCurrentRow(at);
            if (!colours && list->item(at))
                list->editItem(list->item(at));
        });
        connect(remove, &QPushButton::clicked, this, [this, index, list, items] {
            QStringList all = items();
            const int at = list->currentRow();
            // Without a current row nothing is removed.
            if (at < 0 || at >= all.size())
                return;
            all.removeAt(at);
            offer(index, { {}, all });
            // The row at the same place stays selected, or the last one: removing row 2 of 3
            // leaves row 1 selected.
            list->setCurrentRow(std::min(at, list->count() - 1));
        });
        field.focus = field.list;
        break;
    }
    }
    return box;
}

void SettingsPanel::offer(qsizetype index, const SettingValue& value, bool typing)
{
    const SettingDeclaration& setting = m_settings.settings[index].declaration;
    const CheckedValue checked = checkSettingValue(setting, value);
    Field& field = *m_fields[size_t(index)];
    // The check's message is shown even when the value is usable, for example to say that a number
    // was clamped.
    field.note->setText(checked.message);
    field.note->setVisible(!checked.message.isEmpty());
    // A value the check refuses is never stored: m_values keeps the last good one.
    if (!checked.usable())
        return;
    // The comparison is made before storing, so only a real change is reported.
    const bool changed = m_values[index] != checked.value;
    m_values[index] = checked.value;
    // A clamped number or a reformatted colour shows as it will be written.
    if (checked.value != value || field.list || field.slider)
        showValue(index, typing);
    // All values go out together, not just the one that changed.
    if (changed)
        emit valuesChanged(m_values);
}

void SettingsPanel::showValue(qsizetype index, bool typing)
{
    // The rollback sets m_updating for the rest of this call and puts back its previous value on
    // return, so every widget signal fired below is ignored by the handlers.
    const QScopedValueRollback updating(m_updating, true);
    const SettingDeclaration& setting = m_settings.settings[index].declaration;
    const SettingValue& value = m_values[index];
    Field& field = *m_fields[size_t(index)];
    if (field.swatch)
        field.swatch->setIcon(swatch(value.text));
    // A reformatted value ("#ABC" as "#abc", an address without its spaces) replaces what is
    // typed only when the field is left, not under the user's fingers.
    if (field.line && !typing && field.line->text() != value.text)
        field.line->setText(value.text);
    if (field.number) {
        // The spin box and the slider both follow the stored text. The slider gets (number - low)
        // / (high - low) of SliderSteps, so 2.5 in 0 to 10 gives 250. An empty range puts it at 0
        // instead of dividing by zero.
        const double number = numberOf(value.text);
        field.number->setValue(number);
        const double low = setting.minimum.value_or(0);
        const double high = setting.maximum.value_or(100);
        field.slider->setValue(
            high > low ? int(std::lround((number - low) / (high - low) * SliderSteps)) : 0);
    }
    // The text is set only when it differs, so a change the user just typed keeps its cursor.
    if (field.multiline && field.multiline->toPlainText() != value.text)
        field.multiline->setPlainText(value.text);
    if (field.check)
        field.check->setChecked(value.text == u"true");
    if (field.combo)
        field.combo->setCurrentText(value.text);
    // The list is rebuilt from the stored items. The current row is kept, or moved back to the
    // last row when the list has grown shorter.
    if (field.list) {
        const int current = field.list->currentRow();
        field.list->clear();
        for (const QString& item : value.items) {
            auto* entry = new QListWidgetItem(item, field.list);
            entry->setFlags(entry->flags() | Qt::ItemIsEditable);
            if (setting.kind == SettingKind::ColourList)
                entry->setIcon(swatch(item));
        }
        field.list->setCurrentRow(std::min(current, field.list->count() - 1));
    }
}

void SettingsPanel::restoreDefaults()
{
    for (qsizetype i = 0; i < m_settings.settings.size(); ++i) {
        // Each value goes back to its declared default, and every field's note is cleared,
        // whatever it said before.
        m_values[i] = m_settings.settings[i].defaultValue;
        m_fields[size_t(i)]->note->clear();
        m_fields[size_t(i)]->note->hide();
        showValue(i);
    }
    QStringList status = m_status->text().split(u'\n');
    // Only the line about kept values is dropped; lines about unreadable settings stay.
    status.removeIf([](const QString& line) { return line.startsWith(QStringLiteral("保留着")); });
    m_status->setText(status.join(u'\n'));
    m_status->setVisible(!m_status->text().isEmpty());
    // The values are emitted even when they were the defaults already.
    emit valuesChanged(m_values);
}

void SettingsPanel::keyPressEvent(QKeyEvent* event)
{
    // Escape closes the panel; every other key goes on to the default handling.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace zarnivo
