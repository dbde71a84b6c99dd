// Desktop modes, the scripted desktop, the alarm count and the message spy.
#include "platform/pmi.h"

#include <QApplication>

#include <cstdio>
#include <deque>

namespace {

// Keeps one shared state for the process: the desktop mode, a queue of scripted answers, a log of
// the modals shown, the alarm count and the recorded messages. In scripted mode a test queues its
// steps first; a modal that the program opens then goes through ScriptTake, which logs it and
// compares it with the front step alone. A match removes the step and hands it to the caller,
// while a mismatch goes to the failure handler, or to stderr if none is set.
struct Desktop {
    PmDesktopMode mode = PmDesktopMode::Interactive;
    std::deque<PmScriptStep> script;
    std::vector<PmShownModal> shown;
    std::function<void(const std::string&)> failure;
    ULONG alarms = 0;
    std::vector<PmSpiedMessage> spied;
};

// Built on first use, so a call made during another file's static initialisation still finds a
// complete object.
Desktop& desktop() {
    static Desktop d;
    return d;
}

const char* KindName(PmModalKind kind) {
    switch (kind) {
    case PmModalKind::MessageBox:
        return "message box";
    case PmModalKind::FileDialog:
        return "file dialog";
    case PmModalKind::FontDialog:
        return "font dialog";
    case PmModalKind::Dialog:
        return "dialog";
    case PmModalKind::PopupMenu:
        return "popup menu";
    }
    return "modal";
}

std::string Describe(const PmShownModal& shown) {
    std::string d = KindName(shown.kind);
    if (!shown.title.empty()) d += " \"" + shown.title + "\"";
    if (!shown.text.empty()) d += " saying \"" + shown.text + "\"";
    // For a dialog the style field carries the template id, which is why it is printed as one
    // here.
    if (shown.kind == PmModalKind::Dialog) d += " (template " + std::to_string(shown.style) + ")";
    return d;
}

} // namespace

void PmSetDesktopMode(PmDesktopMode mode) {
    desktop().mode = mode;
}
PmDesktopMode PmQueryDesktopMode() {
    return desktop().mode;
}

void PmScriptExpect(const PmScriptStep& step) {
    desktop().script.push_back(step);
}

void PmScriptExpectMessageBox(ULONG answer, const std::string& expectText) {
    PmScriptStep step;
    step.kind = PmModalKind::MessageBox;
    step.answer = answer;
    step.expectText = expectText;
    PmScriptExpect(step);
}

// Drops pending steps and the log together; the mode, failure handler and alarm count stay as they
// were.
void PmScriptClear() {
    desktop().script.clear();
    desktop().shown.clear();
}

std::vector<PmShownModal> PmScriptShown() {
    return desktop().shown;
}
size_t PmScriptPending() {
    return desktop().script.size();
}

void PmScriptSetFailureHandler(std::function<void(const std::string&)> handler) {
    desktop().failure = std::move(handler);
}

void PmScriptFail(const std::string& what) {
    if (desktop().failure) {
        desktop().failure(what);
    } else {
        std::fprintf(stderr, "scripted desktop: %s\n", what.c_str());
    }
}

ULONG PmAlarmCount() {
    return desktop().alarms;
}
void PmResetAlarmCount() {
    desktop().alarms = 0;
}

void PmSpyStart() {
    // Old records go when a new recording starts, not when one stops, so they can still be read
    // after PmSpyStop.
    desktop().spied.clear();
    pmi::g_spying = true;
}
void PmSpyStop() {
    pmi::g_spying = false;
}

std::vector<PmSpiedMessage> PmSpyMessages(HWND hwnd) {
    std::vector<PmSpiedMessage> out;
    for (const auto& m : desktop().spied)
        if (hwnd == 0 || m.hwnd == hwnd) out.push_back(m);
    return out;
}

namespace pmi {

bool g_spying = false;

bool Scripted() {
    return desktop().mode == PmDesktopMode::Scripted;
}
bool Headless() {
    return desktop().mode == PmDesktopMode::Headless;
}

// On failure step is left untouched and the queued step stays at the front, so the next modal is
// compared with that same step again.
bool ScriptTake(const PmShownModal& shownIn, PmScriptStep& step) {
    Desktop& d = desktop();
    // Logged before any check, so an unexpected modal also appears in PmScriptShown.
    d.shown.push_back(shownIn);
    if (d.script.empty()) {
        PmScriptFail("unexpected " + Describe(shownIn));
        return false;
    }
    PmScriptStep next = d.script.front();
    if (next.kind != shownIn.kind) {
        PmScriptFail(std::string("expected a ") + KindName(next.kind) +
                     ", but the program showed a " + Describe(shownIn));
        return false;
    }
    // A match in either the text or the title is enough: "Save" accepts a box titled "Save as"
    // whatever it says. An empty expectText accepts anything.
    if (!next.expectText.empty() && shownIn.text.find(next.expectText) == std::string::npos &&
        shownIn.title.find(next.expectText) == std::string::npos) {
        PmScriptFail("expected a " + std::string(KindName(next.kind)) + " with \"" +
                     next.expectText + "\", but the program showed a " + Describe(shownIn));
        return false;
    }
    // A dialogId of 0 accepts any template.
    if (next.kind == PmModalKind::Dialog && next.dialogId != 0 && next.dialogId != shownIn.style) {
        PmScriptFail("expected dialog template " + std::to_string(next.dialogId) +
                     ", but the program showed a " + Describe(shownIn));
        return false;
    }
    d.script.pop_front();
    // The entry pushed above is still the last one, because the paths that call the failure
    // handler have returned by now.
    d.shown.back().answer = next.answer;
    step = std::move(next);
    return true;
}

void NoteAlarm() {
    desktop().alarms++;
}

void SpyRecord(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, bool posted) {
    if (g_spying) desktop().spied.push_back({hwnd, msg, mp1, mp2, posted});
}

} // namespace pmi

BOOL WinAlarm(HWND, ULONG) {
    // Counted in all modes, but audible only in the interactive one.
    pmi::NoteAlarm();
    if (desktop().mode == PmDesktopMode::Interactive) QApplication::beep();
    return TRUE;
}
