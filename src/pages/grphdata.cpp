// The graph page: the button panel choosing norm set and view, and the paint box drawn by the painters.
#include "pages/grphdata.h"

#include "canvas/qt/qt_canvas.h"
#include "core/questionnaire.h"
#include "core/scoring.h"
#include "core/subject_record.h"
#include "graphs/graph_painters.h"
#include "pages/page_fonts.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

namespace {

// The locale's decimal separator as one byte; '.' when it is not a single ASCII character.
char LocaleDecimalSeparator() {
    // QLocale gives the separator as a QString, so the size check must come before at(0), and the
    // limit of 0x80 keeps the cast to char lossless. A comma locale yields ','; a separator
    // outside ASCII fails the limit and falls back to '.'.
    const QString point = QLocale().decimalPoint();
    if (point.size() == 1 && point.at(0).unicode() < 0x80) return static_cast<char>(point.at(0).unicode());
    return '.';
}

QFont ButtonFont(bool bold) {
    return PixelFont(PageFontFace, GraphPageButtonPixels, bold);
}

}  // namespace

GraphPaintBox::GraphPaintBox(TfmGraphData& page) : QWidget(&page), page_(page) {
    setObjectName(QStringLiteral("PaintBox1"));
    // Qt does not erase the widget before an opaque paint event, which avoids flicker but obliges
    // the paint handler to cover every pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void GraphPaintBox::paintEvent(QPaintEvent*) {
    page_.PaintBox1Paint();
}

TfmGraphData::TfmGraphData(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TfmGraphData"));
    setFont(PageFont(PageFontSize));
    // With this flag Qt fills the page from the palette's Window colour set below, so the area
    // behind the buttons matches the background that PaintBox1Paint fills in.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, PageColor(GraphPageBackground));
    setPalette(pal);

    PaintBox1 = new GraphPaintBox(*this);
    ButtonPanel = new QWidget(this);
    ButtonPanel->setObjectName(QStringLiteral("ButtonPanel"));

    Label1 = new QLabel(QStringLiteral("Display Norms"), ButtonPanel);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(ButtonFont(true));
    Label1->setGeometry(8, 29, 103, 16);

    // The buttons are children of ButtonPanel, so x and y count from the panel's corner and the
    // buttons move with it when the page is resized. The handler is a member of the page, hence
    // the connection to this.
    const auto makeButton = [this](const char* name, const QString& caption, int x, int y,
                                   void (TfmGraphData::*click)()) {
        auto* button = new QToolButton(ButtonPanel);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(caption);
        button->setFont(ButtonFont(false));
        button->setCheckable(true);
        button->setAutoRaise(true);  // flat
        button->setGeometry(x, y, 81, 22);
        // The signal is clicked, not toggled: setChecked does not emit it, so the presses made in
        // code here and in FormShow do not run the handlers.
        connect(button, &QToolButton::clicked, this, click);
        return button;
    };
    DisplayLinearButton = makeButton("DisplayLinearButton", QStringLiteral("Linear"), 21, 53,
                                     &TfmGraphData::DisplayLinearButtonClick);
    DisplayElderlyButton = makeButton("DisplayElderlyButton", QStringLiteral("Elderly"), 21, 85,
                                      &TfmGraphData::DisplayElderlyButtonClick);
    DisplayYoungButton = makeButton("DisplayYoungButton", QStringLiteral("Young"), 21, 117,
                                    &TfmGraphData::DisplayYoungButtonClick);
    DisplayWDRCButton = makeButton("DisplayWDRCButton", QStringLiteral("WDRC"), 20, 149,
                                   &TfmGraphData::DisplayWDRCButtonClick);
    DisplayUnaidedButton = makeButton("DisplayUnaidedButton", QStringLiteral("&Unaided"), 21, 208,
                                      &TfmGraphData::DisplayUnaidedButtonClick);
    DisplayAidedButton = makeButton("DisplayAidedButton", QStringLiteral("&Aided"), 21, 239,
                                    &TfmGraphData::DisplayAidedButtonClick);
    DisplayBenefitButton = makeButton("DisplayBenefitButton", QStringLiteral("&Benefit"), 21, 274,
                                      &TfmGraphData::DisplayBenefitButtonClick);

    // Each group behaves as radio buttons: exactly one stays down.
    normGroup_ = new QButtonGroup(this);
    for (QToolButton* b : {DisplayLinearButton, DisplayElderlyButton, DisplayYoungButton, DisplayWDRCButton})
        normGroup_->addButton(b);
    // A second group keeps the two choices independent: pressing a view button releases only
    // another view button, never a norm button.
    viewGroup_ = new QButtonGroup(this);
    for (QToolButton* b : {DisplayUnaidedButton, DisplayAidedButton, DisplayBenefitButton})
        viewGroup_->addButton(b);
    // An exclusive group presses nothing by itself, so the starting buttons are set here; they
    // must agree with the initial values of DisplayNorms and DisplayView.
    DisplayLinearButton->setChecked(true);
    DisplayUnaidedButton->setChecked(true);

    resize(630, 348);
}

void TfmGraphData::resizeEvent(QResizeEvent*) {
    // The panel has priority over the drawing. A page 630 wide gives it 114 and the paint box 516;
    // a page 100 wide gives it all 100 and the paint box 0, never a negative width.
    const int panel = std::min(ButtonPanelWidth, width());
    PaintBox1->setGeometry(0, 0, width() - panel, height());
    ButtonPanel->setGeometry(width() - panel, 0, panel, height());
}

void TfmGraphData::FormShow() {
    // Scoring comes before the repaint requested at the end, so the graph is drawn from fresh
    // scores.
    ScoreSubject();
    // Only the captions depend on the test type; the buttons still select the first, second and
    // change views. An '&' gives a button its Alt shortcut, so the "H. Aid" captions have none.
    const bool unaidedAided = CurrentSubjectRecord.TestType == UnaidedAided;
    DisplayUnaidedButton->setText(unaidedAided ? QStringLiteral("&Unaided") : QStringLiteral("H. Aid 1"));
    DisplayAidedButton->setText(unaidedAided ? QStringLiteral("&Aided") : QStringLiteral("H. Aid 2"));
    DisplayBenefitButton->setText(unaidedAided ? QStringLiteral("&Benefit") : QStringLiteral("&Difference"));

    QToolButton* const normButtons[] = {DisplayLinearButton, DisplayElderlyButton, DisplayYoungButton,
                                        DisplayWDRCButton};
    // The enum value is used as the index, so this array must list the buttons in the order of
    // NormSet's values. Checking one button releases the others of its group.
    normButtons[static_cast<int>(DisplayNorms)]->setChecked(true);
    QToolButton* const viewButtons[] = {DisplayUnaidedButton, DisplayAidedButton, DisplayBenefitButton};
    // The same rule ties this array to the order of GraphView's values.
    viewButtons[static_cast<int>(DisplayView)]->setChecked(true);
    PaintBox1->update();
}

// Nothing to store: the page only shows the record.
void TfmGraphData::FormHide() {}

void TfmGraphData::PaintBox1Paint() {
    // QPainter may open on a widget only while that widget handles a paint event, so a redraw has
    // to be requested with update() instead of calling this method directly.
    QPainter painter(PaintBox1);
    painter.fillRect(PaintBox1->rect(), PageColor(GraphPageBackground));
    QtCanvas canvas(painter, PaintBox1->width(), PaintBox1->height());
    // View, norms and separator are read anew at each paint, so a click needs only to store its
    // choice and request a repaint.
    PaintGraphView(canvas, DisplayView, DisplayNorms, LocaleDecimalSeparator());
}

void TfmGraphData::SetNorms(NormSet norms) {
    // The view is left alone, so the same graph is redrawn against other norms. update() only
    // schedules the paint, and Qt merges several requests into one.
    DisplayNorms = norms;
    PaintBox1->update();
}

void TfmGraphData::SetView(GraphView view) {
    DisplayView = view;
    PaintBox1->update();
}

void TfmGraphData::DisplayLinearButtonClick() {
    SetNorms(NormSet::Linear);
}
void TfmGraphData::DisplayElderlyButtonClick() {
    SetNorms(NormSet::Elderly);
}
void TfmGraphData::DisplayYoungButtonClick() {
    SetNorms(NormSet::Young);
}
void TfmGraphData::DisplayWDRCButtonClick() {
    SetNorms(NormSet::WDRC);
}
void TfmGraphData::DisplayUnaidedButtonClick() {
    SetView(GraphView::First);
}
void TfmGraphData::DisplayAidedButtonClick() {
    SetView(GraphView::Second);
}
void TfmGraphData::DisplayBenefitButtonClick() {
    // One view serves both test types: the button reads "Benefit" for unaided and aided,
    // "Difference" for two hearing aids.
    SetView(GraphView::Change);
}
