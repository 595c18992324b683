#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

// The base of every list frame: a child window placed on a tab of the main
// window. It adds creation and destruction callbacks whose errors are
// swallowed silently, and the Load that the main window calls each time the
// frame's tab becomes active.
//
// Frames are made with TkivFrame::Create<Frame>(owner), which runs the
// creation callback once the whole object exists (a constructor cannot
// reach the overrides of a derived class).
class TkivFrame : public QWidget
{
public:
    using Notify = std::function<void(TkivFrame *sender)>;

    template<typename Frame, typename... Args>
    static Frame *Create(QWidget *owner, Args &&...args)
    {
        auto *frame = new Frame(owner, std::forward<Args>(args)...);
        frame->AfterConstruction();
        return frame;
    }

    ~TkivFrame() override { BeforeDestruction(); }

    Notify OnCreate;
    Notify OnDestroy;

    int ClientHeight() const { return height(); }
    int ClientWidth() const { return width(); }
    void setClientHeight(int h) { resize(width(), h); }
    void setClientWidth(int w) { resize(w, height()); }

    // Makes the frame's list current; called on every activation of its tab.
    virtual void Load() {}
    // The frame's tab is being left, or the main window closes: a change
    // typed into the frame and not stored yet is stored now. False when it
    // could not be (the error has been shown and the change is kept), so
    // that a close can be refused rather than lose it.
    virtual bool Leave() { return true; }
    virtual void Process(int /*command*/) {}

protected:
    explicit TkivFrame(QWidget *owner)
        : QWidget(owner)
    {
    }

    virtual void DoCreate()
    {
        if (OnCreate)
            OnCreate(this);
    }
    virtual void DoDestroy()
    {
        if (OnDestroy)
            OnDestroy(this);
    }

private:
    void AfterConstruction()
    {
        try {
            DoCreate();
        } catch (...) {
        }
    }
    void BeforeDestruction()
    {
        if (m_destroyed)
            return;
        m_destroyed = true;
        try {
            DoDestroy();
        } catch (...) {
        }
    }

    bool m_destroyed = false;
};
