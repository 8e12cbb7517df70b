// Driving the Experiment dialog from Qt Test: the example models, a row of the settings table,
// and waiting for the dialog's runs to end while events are answered.
#pragma once

#include <string>

#include <QCoreApplication>
#include <QTableWidget>
#include <QtTest>

#include "app/experiment_dialog.h"

namespace fv::test {

inline std::string ExampleModel(const char *name) {
    return std::string(qEnvironmentVariable("FV_EXAMPLES").toStdString()) + "/" + name;
}

inline void SetRow(QTableWidget *table, int row, const QString &setting, const QString &values) {
    table->setItem(row, 0, new QTableWidgetItem(setting));
    table->setItem(row, 1, new QTableWidgetItem(values));
}

// Waits until the dialog's runs have ended, answering events meanwhile; then answers what the
// workers posted before they were joined.
inline bool WaitDone(TExperimentDialog &d, int ms = 20000) {
    const bool done = QTest::qWaitFor([&] { return !d.Running(); }, ms);
    QCoreApplication::processEvents();
    return done;
}

} // namespace fv::test
