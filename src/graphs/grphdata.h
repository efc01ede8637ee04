// The graph page TfmGraphData: norm and view buttons and the paint box that the painters draw on.
#pragma once

#include "core/norms.h"
#include "graphs/graph_view.h"

#include <QWidget>

class TfmGraphData : public QWidget {
    Q_OBJECT
public:
    explicit TfmGraphData(QWidget* parent = nullptr);

    // Called by the main window's page switch: scores the subject, sets the view captions and buttons.
    void FormShow();
    void FormHide();

    NormSet DisplayNorms = NormSet::Linear;
    GraphView DisplayView = GraphView::First;
};
