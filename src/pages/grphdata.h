// The graph page TfmGraphData: norm and view buttons and the paint box that the painters draw on.
#pragma once

#include "core/norms.h"
#include "graphs/graph_view.h"

#include <QWidget>

class QButtonGroup;
class QLabel;
class QToolButton;
class TfmGraphData;

// The page's drawing area: cleared to white, then painted from the record on every paint event.
class GraphPaintBox : public QWidget {
    Q_OBJECT
  public:
    explicit GraphPaintBox(TfmGraphData& page);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    TfmGraphData& page_;
};

class TfmGraphData : public QWidget {
    Q_OBJECT
  public:
    explicit TfmGraphData(QWidget* parent = nullptr);

    // Called by the main window's page switch: scores the subject, sets the view captions and buttons.
    void FormShow();
    void FormHide();

    NormSet DisplayNorms = NormSet::Linear;
    GraphView DisplayView = GraphView::First;

    // The button panel's width; the paint box takes the rest of the page.
    static constexpr int ButtonPanelWidth = 114;

    // Draws the current view on the paint box's canvas (the paint event's handler).
    void PaintBox1Paint();

    void DisplayLinearButtonClick();
    void DisplayElderlyButtonClick();
    void DisplayYoungButtonClick();
    void DisplayWDRCButtonClick();
    void DisplayUnaidedButtonClick();
    void DisplayAidedButtonClick();
    void DisplayBenefitButtonClick();

    GraphPaintBox* PaintBox1 = nullptr;
    QWidget* ButtonPanel = nullptr;
    QLabel* Label1 = nullptr;
    QToolButton* DisplayLinearButton = nullptr;
    QToolButton* DisplayElderlyButton = nullptr;
    QToolButton* DisplayYoungButton = nullptr;
    QToolButton* DisplayWDRCButton = nullptr;
    QToolButton* DisplayUnaidedButton = nullptr;
    QToolButton* DisplayAidedButton = nullptr;
    QToolButton* DisplayBenefitButton = nullptr;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void SetNorms(NormSet norms);
    void SetView(GraphView view);

    QButtonGroup* normGroup_ = nullptr;
    QButtonGroup* viewGroup_ = nullptr;
};
