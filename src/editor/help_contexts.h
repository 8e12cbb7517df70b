// The help context numbers of the program's windows, dialogs, elements and Help menu items, named
// once for every layer that opens help (the editor's dialogs, the views, the application): the
// help file has one topic for each, and no source writes a number in their place.
#pragma once

#include <array>

namespace fv {

namespace help {
inline constexpr int NewProject = 110;
inline constexpr int Connection = 120;
inline constexpr int EditNode = 130;
inline constexpr int ControlParameters = 140;
inline constexpr int Experiment = 145;
inline constexpr int TableWindow = 150;
inline constexpr int GettingStarted = 160;
inline constexpr int Glossary = 170;
inline constexpr int GraphWindow = 200;
inline constexpr int UsingTheMouse = 201;
inline constexpr int TimeLineWindow = 300;
inline constexpr int ResourceUseWindow = 400; // also Create Resource
inline constexpr int NodeResources = 410;
inline constexpr int ResourcePool = 411;
inline constexpr int SummaryWindow = 500; // also Summary Options
inline constexpr int CriticalPath = 501;
inline constexpr int Label = 800;
inline constexpr int StartPoint = 801;
inline constexpr int Process = 802;
inline constexpr int SyncPoint = 803;
inline constexpr int AssemblyPoint = 804;
inline constexpr int EndPoint = 805;
inline constexpr int StatisticsWindow = 806; // also Parts on Hand
inline constexpr int CompoundNode = 807;
inline constexpr int ChartsWindow = 900;
inline constexpr int ChartOptions = 901;
inline constexpr int Introduction = 1001;
} // namespace help

inline constexpr std::array<int, 27> HelpContexts{
    help::NewProject,    help::Connection,    help::EditNode,         help::ControlParameters,
    help::Experiment,    help::TableWindow,   help::GettingStarted,   help::Glossary,
    help::GraphWindow,   help::UsingTheMouse, help::TimeLineWindow,   help::ResourceUseWindow,
    help::NodeResources, help::ResourcePool,  help::SummaryWindow,    help::CriticalPath,
    help::Label,         help::StartPoint,    help::Process,          help::SyncPoint,
    help::AssemblyPoint, help::EndPoint,      help::StatisticsWindow, help::CompoundNode,
    help::ChartsWindow,  help::ChartOptions,  help::Introduction};

// The context of a child window of the main window, by window kind (Graph, Table, Time Line,
// Summary, Resource Use, Charts).
inline constexpr std::array<int, 6> WindowHelpContexts{help::GraphWindow,       help::TableWindow,
                                                       help::TimeLineWindow,    help::SummaryWindow,
                                                       help::ResourceUseWindow, help::ChartsWindow};

} // namespace fv
