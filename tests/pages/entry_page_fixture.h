// What the two answer entry pages' tests share: a fresh subject, a count of modified notices, and
// the page shown as the main window shows it.
#pragma once

#include "core/subject_record.h"
#include "support/process_state.h"

#include <gtest/gtest.h>

#include <memory>

template <typename PageT>
class EntryPageFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetProcessState({2024, 5, 6});
        notices = 0;
        SetModifiedNotifier([this] { ++notices; });
        page = std::make_unique<PageT>();
    }
    void TearDown() override {
        page.reset();
        SetModifiedNotifier(nullptr);
    }

    // The page's own show step, then the widget.
    void ShowPage() {
        page->FormShow();
        page->show();
    }

    std::unique_ptr<PageT> page;
    int notices = 0;
};
