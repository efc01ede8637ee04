// The score report's date, decimal separator and file name from the system locale and clock.
#include "printing/pdf/report_locale.h"

#include "core/text_encoding.h"

#include <QDate>
#include <QLocale>

ReportInputs SystemReportInputs(NormSet norms, const std::string& fileNameUtf8) {
    const QLocale locale = QLocale::system();
    std::array<std::string, 12> months;
    for (int m = 1; m <= 12; ++m) {
        const EncodeResult name = Windows1252FromUtf8(locale.monthName(m, QLocale::LongFormat).toStdString());
        // A month name the code page cannot hold would print as question marks: use English instead.
        months[m - 1] = name.Ok && !name.Bytes.empty() ? name.Bytes : EnglishMonthNames()[m - 1];
    }
    const QDate today = QDate::currentDate();
    ReportInputs inputs;
    inputs.Norms = norms;
    inputs.FileName = PrintableText(fileNameUtf8);
    inputs.TodayText = FormatReportDate({today.year(), today.month(), today.day()}, months);
    const QString point = locale.decimalPoint();
    const auto separator = point.size() == 1 ? Windows1252Byte(point.at(0).unicode()) : std::nullopt;
    inputs.DecimalSeparator = separator ? static_cast<char>(*separator) : '.';
    return inputs;
}
