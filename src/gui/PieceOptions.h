#pragma once

#include "office/Office.h"
#include "splitting/SplitModes.h"

#include <QGroupBox>

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace slabwright {

class Settings;

// The choices that shape the pieces beyond the mode, as the command line's options do: header
// rows and columns, the stored format, values only, and whether the office is shown while it
// works. Each is remembered the moment it changes.
class PieceOptions : public QGroupBox
{
    Q_OBJECT

public:
    PieceOptions(Settings& settings, QWidget* parent);

    // The choices as last remembered; a value that cannot be read leaves its default.
    void restore();
    // The mode's settings with the header rows and columns chosen, where the mode has them.
    SplitSettings applyTo(const SplitMode& mode, SplitSettings settings) const;
    // How a run makes its pieces: hidden as the command line does, or in shown office windows.
    OfficeOptions officeOptions() const;
    bool showOffice() const;

    QSpinBox* headerRows() const { return m_headerRows; }
    QSpinBox* headerColumns() const { return m_headerColumns; }
    QComboBox* format() const { return m_format; }
    QCheckBox* valuesOnly() const { return m_valuesOnly; }
    QCheckBox* showOfficeBox() const { return m_showOffice; }
    // The first and last control, for the window's tab order.
    QWidget* first() const;
    QWidget* last() const;

private:
    void remember(const char* key, const QString& value);

    Settings& m_settings;
    QSpinBox* m_headerRows = nullptr;
    QSpinBox* m_headerColumns = nullptr;
    QComboBox* m_format = nullptr;
    QCheckBox* m_valuesOnly = nullptr;
    QCheckBox* m_showOffice = nullptr;
};

} // namespace slabwright
