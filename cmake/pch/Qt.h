// In the application's and the tests' precompiled headers: the Qt classes
// without widgets most sources use.
#pragma once

#include "Standard.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
