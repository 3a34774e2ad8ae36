/*
 * Holds the piece options: two header counts, a format combo and two check boxes. Each change goes
 * straight to the settings under its own key through remember(), which ignores write failures.
 * restore() reads those keys back with signals blocked, so loading them writes nothing. applyTo()
 * and officeOptions() turn the current state of the controls into a mode's split settings and a
 * run's office options.
 */
#include "gui/PieceOptions.h"

#include "gui/Settings.h"
#include "office/OutputNames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>

#include <algorithm>
#include <iterator>

namespace slabwright {

namespace {
// The formats pieces can be stored in, as the window lists them and the settings keep them.
struct FormatChoice
{
    const char* caption;
    PieceFormat format;
};
// The array order is the combo's item order. The combo index, its caption and its PieceFormat all
// come from the same entry, so reordering it changes what a stored index means.
constexpr FormatChoice kFormats[] = {
    {"ODS", PieceFormat::Ods},
    {"Excel", PieceFormat::Xlsx},
    {"CSV", PieceFormat::Csv},
};
constexpr int kFormatCount = int(std::size(kFormats));

// Flags are stored as lowercase words; restore() compares the stored text against "true" after
// lowercasing it.
QString trueOrFalse(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

PieceOptions::PieceOptions(Settings& settings, QWidget* parent)
    : QGroupBox(QStringLiteral("Piece Options"), parent), m_settings(settings)
{
    // Labels are only shown and carry a tooltip; nothing keeps a pointer to them.
    const auto label = [&](const char* caption, QRect geometry, const char* tip) {
        auto* l = new QLabel(QString::fromLatin1(caption), this);
        l->setGeometry(geometry);
        l->setToolTip(QString::fromLatin1(tip));
    };
    // Every count box accepts whole numbers from 0 to 1048576, and QSpinBox clamps any value
    // outside that range.
    const auto count = [&](QRect geometry) {
        auto* box = new QSpinBox(this);
        box->setGeometry(geometry);
        box->setRange(0, 1048576);
        return box;
    };
    label("Header rows:", QRect(16, 22, 92, 24),
          "Rows at the top of each sheet repeated on top of every piece (row and block modes, and by "
          "values, which keeps at least its one header row)");
    m_headerRows = count(QRect(108, 22, 64, 24));
    label("Header columns:", QRect(184, 22, 110, 24),
          "Columns at the left of each sheet repeated left of every piece (column and block modes)");
    m_headerColumns = count(QRect(294, 22, 64, 24));
    label("Store as:", QRect(370, 22, 62, 24), "The format every piece is stored in");
    m_format = new QComboBox(this);
    m_format->setGeometry(432, 22, 76, 24);
    // The combo is filled before the connections below exist, so making ODS the first current item
    // stores nothing.
    for (const FormatChoice& choice : kFormats)
        m_format->addItem(QString::fromLatin1(choice.caption));
    m_valuesOnly = new QCheckBox(QStringLiteral("Values only"), this);
    m_valuesOnly->setGeometry(16, 52, 150, 24);
    m_valuesOnly->setToolTip(QStringLiteral("Store every formula of a piece as its value"));
    m_showOffice = new QCheckBox(QStringLiteral("Show the office while splitting"), this);
    m_showOffice->setGeometry(184, 52, 324, 24);
    m_showOffice->setToolTip(QStringLiteral("Make every piece in a visible office window; much slower"));

    QWidget::setTabOrder(m_headerRows, m_headerColumns);
    QWidget::setTabOrder(m_headerColumns, m_format);
    QWidget::setTabOrder(m_format, m_valuesOnly);
    QWidget::setTabOrder(m_valuesOnly, m_showOffice);

    connect(m_headerRows, &QSpinBox::valueChanged, this,
            [this](int value) { remember("HeaderRows", QString::number(value)); });
    connect(m_headerColumns, &QSpinBox::valueChanged, this,
            [this](int value) { remember("HeaderColumns", QString::number(value)); });
    // An index of -1, as when the combo has no current item, stores nothing.
    connect(m_format, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && index < kFormatCount)
            remember("Format", formatName(kFormats[index].format));
    });
    connect(m_valuesOnly, &QCheckBox::toggled, this,
            [this](bool on) { remember("ValuesOnly", trueOrFalse(on)); });
    connect(m_showOffice, &QCheckBox::toggled, this,
            [this](bool on) { remember("ShowOffice", trueOrFalse(on)); });
}

QWidget* PieceOptions::first() const
{
    return m_headerRows;
}

QWidget* PieceOptions::last() const
{
    return m_showOffice;
}

// Every change of every control comes through here, so a failed write loses only that one value.
void PieceOptions::remember(const char* key, const QString& value)
{
    try {
        m_settings.write(QString::fromLatin1(key), value);
    } catch (const std::exception&) {
        // A store that cannot be written loses the choice; the window stays usable.
    }
}

// Each QSignalBlocker holds until the end of the method, so the setValue and setChecked calls
// below do not call remember() and write back what was just read.
void PieceOptions::restore()
{
    const QSignalBlocker rows(m_headerRows);
    const QSignalBlocker columns(m_headerColumns);
    const QSignalBlocker format(m_format);
    const QSignalBlocker values(m_valuesOnly);
    const QSignalBlocker office(m_showOffice);
    // A missing key reads as "0". Text that does not parse also gives 0, so " 3 " gives 3 and "x"
    // gives 0; a negative stored value is clamped to 0 by the spin box.
    const auto number = [&](const char* key) {
        bool ok = false;
        const int value = m_settings.read(QString::fromLatin1(key), QStringLiteral("0")).trimmed().toInt(&ok);
        return ok ? value : 0;
    };
    m_headerRows->setValue(number("HeaderRows"));
    m_headerColumns->setValue(number("HeaderColumns"));
    // The combo takes the index whose format matches the stored name. When no entry matches, it
    // keeps the index it already had.
    const auto stored = pieceFormatFromName(m_settings.read(QStringLiteral("Format"), QStringLiteral("ods")));
    for (int i = 0; i < kFormatCount; ++i)
        if (stored == kFormats[i].format)
            m_format->setCurrentIndex(i);
    // Case and surrounding spaces are ignored, so " TRUE " counts as checked; any other text, or a
    // missing key, counts as unchecked.
    const auto flag = [&](const char* key) {
        return m_settings.read(QString::fromLatin1(key), QStringLiteral("false")).trimmed().toLower() ==
               QLatin1String("true");
    };
    m_valuesOnly->setChecked(flag("ValuesOnly"));
    m_showOffice->setChecked(flag("ShowOffice"));
}

// Works on its own copy of settings and returns it, leaving the caller's value unchanged. Only the
// fields that the mode's kind uses are overwritten.
SplitSettings PieceOptions::applyTo(const SplitMode& mode, SplitSettings settings) const
{
    const int rows = m_headerRows->value();
    const int columns = m_headerColumns->value();
    switch (mode.kind) {
    case SplitKind::Rows:
        settings.headerRows = rows;
        break;
    case SplitKind::Columns:
        settings.headerColumns = columns;
        break;
    case SplitKind::Blocks:
        settings.headerRows = rows;
        settings.headerColumns = columns;
        break;
    // A mode that brings 1 header row keeps 1 when the box says 0, and takes 3 when it says 3.
    case SplitKind::ByValue:
        // The mode's own header row stays unless more are asked for.
        settings.headerRows = std::max(settings.headerRows, rows);
        break;
    // Header counts do not apply to these kinds, so their settings come back as given.
    case SplitKind::EachCell:
    case SplitKind::Sheets:
        break;
    }
    return settings;
}

// A shown office starts from default OfficeOptions and a hidden one from fastPath(). Either way
// the format and values-only choices are then set from the controls, and an out-of-range index
// falls back to ODS.
OfficeOptions PieceOptions::officeOptions() const
{
    OfficeOptions options = showOffice() ? OfficeOptions{} : OfficeOptions::fastPath();
    const int format = m_format->currentIndex();
    options.format = format >= 0 && format < kFormatCount ? kFormats[format].format : PieceFormat::Ods;
    options.valuesOnly = m_valuesOnly->isChecked();
    return options;
}

bool PieceOptions::showOffice() const
{
    return m_showOffice->isChecked();
}

} // namespace slabwright
