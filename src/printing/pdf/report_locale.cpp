// The score report's date, decimal separator and file name from the system locale and clock.
#include "printing/pdf/report_locale.h"

#include "core/text_encoding.h"

#include <QDate>
#include <QLocale>
#include <QString>

std::string PrintableText(const std::string& utf8) {
    const EncodeResult encoded = Windows1252FromUtf8(utf8);
    if (encoded.Ok) return encoded.Bytes;
    std::string out;
    for (const char32_t ch : QString::fromStdString(utf8).toStdU32String()) {
        const auto byte = Windows1252Byte(ch);
        out += byte ? static_cast<char>(*byte) : '?';
    }
    return out;
}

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
