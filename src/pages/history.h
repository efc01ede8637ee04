// The patient history window TfmPatientHistory: every visit of one patient from the index, their scores
// over time as a chart, opening a visit's file, printing and PDF export.
#pragma once

#include "core/patient_visit.h"
#include "files/prompts.h"
#include "graphs/history_chart.h"
#include "printing/history_report.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QButtonGroup;
class QLabel;
class QPushButton;
class QTableWidget;
class QToolButton;
class TfmPatientHistory;

// The visits of one patient ID (folded, exact), oldest first: the patient index's answer.
using VisitSource = std::function<std::vector<PatientVisit>(const std::string& patientId)>;

// What the window, its printout and its chart show of the visits (texts in UTF-8).
std::vector<HistoryColumn> HistoryTableColumns();
// One visit's cells in the order of HistoryTableColumns: means with one decimal and the given
// separator, empty for a condition not tested, "not recorded" where the index never had the visit's
// test, "file missing" (and greyed) when its file is gone.
HistoryRow HistoryTableRow(const PatientVisit& visit, char decimalSeparator);
// Empty when the visits agree on last name, first name and birth date (ignoring case and blanks
// around them, birth dates compared as days when both are real dates, empty fields ignored); else the
// warning, naming each field they disagree on with its different values as first typed.
std::string VisitsDisagreement(const std::vector<PatientVisit>& visits);

// The drawing area of the chart: cleared to white, then painted from the window's visits and view.
class HistoryChartBox : public QWidget {
    Q_OBJECT
  public:
    explicit HistoryChartBox(TfmPatientHistory& window);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    TfmPatientHistory& window_;
};

class TfmPatientHistory : public QDialog {
    Q_OBJECT
  public:
    // `openFile` loads a visit's file in the main window (with its unsaved-changes question).
    TfmPatientHistory(Prompts& prompts, VisitSource visits,
                      std::function<void(const std::string& path)> openFile, QWidget* parent = nullptr);

    // Reads the visits of the ID anew and shows the window with them; a failing index is reported
    // through the prompts and leaves the table empty.
    void ShowPatient(const std::string& patientId);

    const std::string& PatientId() const { return patientId_; }
    const std::vector<PatientVisit>& Visits() const { return visits_; }
    HistoryChartView View() const { return view_; }
    void SetView(HistoryChartView view);

    // Draws the chart of the view on a canvas (the chart box's paint, and the tests').
    void PaintChart(Canvas& canvas) const;
    // The printout's inputs as the window stands: texts in Windows-1252, the chart of the current view.
    HistoryReportInputs PrintInputs() const;

    // Opens the file of a visit (a table row) through the main window; a missing file is reported.
    void OpenVisit(int row);
    void PrintButtonClick();
    void ExportPdfButtonClick();

    QLabel* PatientLabel;
    QLabel* WarningLabel;
    QTableWidget* VisitsTable;
    HistoryChartBox* ChartBox;
    QToolButton* FirstButton;
    QToolButton* SecondButton;
    QToolButton* ChangeButton;
    QPushButton* PrintButton;
    QPushButton* ExportPdfButton;
    QPushButton* CloseButton;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Runs a handler; an error it raises is shown in a box captioned "KESTO" and the window goes on.
    void Guarded(const std::function<void()>& handler);
    void FillTable();
    std::string PatientLine() const;
    // No larger than the screen's free area (a task bar's room left), centred in it.
    void FitTheScreen();

    Prompts& prompts_;
    VisitSource source_;
    std::function<void(const std::string&)> openFile_;
    std::string patientId_;
    std::vector<PatientVisit> visits_;
    std::vector<HistoryChartVisit> chartVisits_;
    HistoryChartView view_ = HistoryChartView::First;
    QButtonGroup* viewGroup_;
};
