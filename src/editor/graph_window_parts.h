// What the parts of the Graph window (graph_window.cpp: construction, view commands and scroll
// bars; graph_mouse.cpp: mouse interaction; graph_popup.cpp: the popup menu and its commands;
// graph_paint.cpp: painting; graph_edit.cpp: the selection of the Edit menu and the keyboard)
// share. Private to those files.
#pragma once

#include <exception>

#include "editor/graph_window.h"
#include "editor/help_contexts.h"
#include "engine/network.h"
#include "model/errors.h"
#include "model/geometry.h"

namespace fv::graph {

constexpr int TextMargin = 5;
constexpr int MembersPerColumn = 16;
constexpr int FlashPenWidth = 3;
constexpr int FlashMilliseconds = 300;

inline bool IsBox(const tElement *e) {
    return e != nullptr && IsListedBlock(*e);
}

inline bool IsBoxOfKind(const tElement *e, tKind kind) {
    return IsBox(e) && e->Kind == kind;
}

inline tCompound *AsCompound(tElement *e) {
    return dynamic_cast<tCompound *>(e);
}

inline tConnector *AsConnector(tElement *e) {
    return dynamic_cast<tConnector *>(e);
}

inline int Round(long double v) {
    return static_cast<int>(RoundHalfEven(v));
}

inline bool InBand(const tDraw::tBand &band, int x, int y) {
    return band.Left <= x && x <= band.Right && band.Top <= y && y <= band.Bottom;
}

// Runs one stage of the release; any failure inside becomes Mouse with the
// stage's text.
template<class F> void Stage(const char *text, F &&body) {
    try {
        body();
    } catch (...) {
        throw Mouse(text);
    }
}

inline int HelpContextOf(int kind) {
    switch (kind) {
    case kindLabel:
        return help::Label;
    case kindStart:
        return help::StartPoint;
    case kindProcess:
        return help::Process;
    case kindSync:
        return help::SyncPoint;
    case kindAssemble:
        return help::AssemblyPoint;
    case kindStop:
        return help::EndPoint;
    case kindCompound:
        return help::CompoundNode;
    case kindConnector:
        return help::Connection;
    default:
        return -1;
    }
}

} // namespace fv::graph

namespace fv {

// A failure inside a mouse or create stage is reported as that stage's error.
template<class Stage, class F> void tDraw::GuardedStage(const char *stage, F &&work) {
    try {
        try {
            work();
        } catch (...) {
            throw Stage(stage);
        }
    } catch (const std::exception &error) {
        ReportError(error.what());
    }
}

} // namespace fv
