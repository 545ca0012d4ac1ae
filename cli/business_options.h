#pragma once

#include "data/connection.h"

#include <QCommandLineOption>
#include <QString>

namespace cli {

// The folder of the program, where DataSet.ini, Client.sdb and Data/ lie.
QString programFolder();

// --settings FILE: the settings to connect with.
QCommandLineOption settingsOption();
// --yes: answers the window's question OK.
QCommandLineOption yesOption();

// Connects as the window's start-up connection does, but a failure is raised, not dropped.
// `settingsFile` empty: DataSet.ini beside the program; a named file must exist.
void connectBusinessDatabase(data::Connection& ConnADO, const QString& settingsFile);

} // namespace cli
