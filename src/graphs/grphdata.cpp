// The graph page (placeholder until the painters land).
#include "graphs/grphdata.h"

#include "core/scoring.h"

TfmGraphData::TfmGraphData(QWidget* parent) : QWidget(parent) {}

void TfmGraphData::FormShow() { ScoreSubject(); }

void TfmGraphData::FormHide() {}
