// BuiltOnFirstUse: a window or page of the main window that is made the first time it is used.
#pragma once

#include <functional>
#include <utility>

// Holds a widget that its factory makes on first use, so that start-up builds only what the first
// screen shows. The widget belongs to the Qt parent the factory gives it; the holder never deletes it.
// Reads like the pointer it stands for: `page->Method()` builds the page if needed, then calls.
template <typename Widget>
class BuiltOnFirstUse {
  public:
    explicit BuiltOnFirstUse(std::function<Widget*()> build) : build_(std::move(build)) {}
    BuiltOnFirstUse(const BuiltOnFirstUse&) = delete;
    BuiltOnFirstUse& operator=(const BuiltOnFirstUse&) = delete;

    // The widget, built now if this is its first use. Building does not change what the holder
    // stands for, so it is allowed through a const holder.
    Widget* get() const {
        if (!widget_) widget_ = build_();
        return widget_;
    }
    Widget* operator->() const { return get(); }
    Widget& operator*() const { return *get(); }

    // The widget if it has been built, else nullptr; never builds it.
    Widget* IfBuilt() const { return widget_; }

  private:
    std::function<Widget*()> build_;
    mutable Widget* widget_ = nullptr;
};
