// Test helpers over a RecordingCanvas's operations: pages of a job and lookups by kind and text.
#pragma once

#include "canvas/recording_canvas.h"

#include <algorithm>
#include <string_view>
#include <vector>

// The operations of each page of a job, split at NewPage (document marks left out).
inline std::vector<std::vector<RecordedOp>> SplitPages(const std::vector<RecordedOp>& ops) {
    std::vector<std::vector<RecordedOp>> pages(1);
    for (const RecordedOp& op : ops) {
        if (op.Op == CanvasOp::NewPage)
            pages.emplace_back();
        else if (op.Op != CanvasOp::BeginDocument && op.Op != CanvasOp::EndDocument)
            pages.back().push_back(op);
    }
    return pages;
}

inline std::vector<RecordedOp> Only(const std::vector<RecordedOp>& ops, CanvasOp kind) {
    std::vector<RecordedOp> out;
    std::copy_if(ops.begin(), ops.end(), std::back_inserter(out),
                 [kind](const RecordedOp& op) { return op.Op == kind; });
    return out;
}

inline std::vector<RecordedOp> TextsOf(const std::vector<RecordedOp>& ops, std::string_view text) {
    std::vector<RecordedOp> out;
    std::copy_if(ops.begin(), ops.end(), std::back_inserter(out),
                 [text](const RecordedOp& op) { return op.Op == CanvasOp::TextOut && op.Text == text; });
    return out;
}

// Whether a rectangle with exactly these corners was drawn.
inline const RecordedOp* FindRect(const std::vector<RecordedOp>& ops, int x1, int y1, int x2, int y2) {
    for (const RecordedOp& op : ops)
        if (op.Op == CanvasOp::Rectangle && op.Args[0] == x1 && op.Args[1] == y1 && op.Args[2] == x2 &&
            op.Args[3] == y2)
            return &op;
    return nullptr;
}

// Whether a line from (x1, y1) to (x2, y2) was drawn (a line-to starting there).
inline const RecordedOp* FindLine(const std::vector<RecordedOp>& ops, int x1, int y1, int x2, int y2) {
    for (const RecordedOp& op : ops)
        if (op.Op == CanvasOp::LineTo && op.FromX == x1 && op.FromY == y1 && op.Args[0] == x2 &&
            op.Args[1] == y2)
            return &op;
    return nullptr;
}
