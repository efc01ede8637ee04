// Helpers the graph tests share: a fresh subject, picking recorded operations.
#pragma once

#include "canvas/recording_canvas.h"
#include "core/subject_record.h"
#include "support/process_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace graph_test {

// A new unaided/aided Form A subject with every answer of both conditions set to `answer`, in a process
// as it starts.
inline void NewSubject(char answer = 'N') {
    ResetProcessState(CalendarDate{2024, 5, 1});
    std::memset(CurrentSubjectRecord.Responses, answer, sizeof CurrentSubjectRecord.Responses);
}

inline void SetMeans(int row, std::array<float, 4> means) {
    for (int s = 0; s < 4; ++s) CurrentSubjectRecord.Scores(row, s).Mean = means[s];
}

// The single TextOut of a text; fails the test when there is not exactly one.
inline RecordedOp OnlyText(const RecordingCanvas& c, const std::string& text) {
    const auto found = c.TextsEqual(text);
    EXPECT_EQ(found.size(), 1u) << "text \"" << text << "\"";
    return found.empty() ? RecordedOp{CanvasOp::TextOut, {}, {}, {}, {}, {}} : found.front();
}

inline std::vector<RecordedOp> LinesWithPen(const RecordingCanvas& c, Rgb color, int width) {
    std::vector<RecordedOp> out;
    for (const auto& op : c.OpsOf(CanvasOp::LineTo))
        if (op.Pen.Color == color && op.Pen.Width == width) out.push_back(op);
    return out;
}

// Index of the first TextOut of a text in the recording, or -1.
inline int IndexOfText(const RecordingCanvas& c, const std::string& text) {
    const auto& ops = c.Ops();
    for (std::size_t i = 0; i < ops.size(); ++i)
        if (ops[i].Op == CanvasOp::TextOut && ops[i].Text == text) return static_cast<int>(i);
    return -1;
}

}  // namespace graph_test
