#pragma once
// The form library's environment for a test, pointed at the test's own database.

#include "database.h"
#include "formenv.h"

#include <QString>
#include <QTemporaryDir>

namespace classtest {

using platform::Engine;
// The test's own database on one driver (tests/support/database.h).
using TestDatabase = testing_support::Database;

// Installs an environment for the test and restores the empty one afterwards. The start
// folder is a temporary copy target with pic/ and images/ of the source tree.
class EnvironmentScope {
public:
    EnvironmentScope();
    ~EnvironmentScope();
    xp::FormEnvironment &env() { return xp::environment(); }
    QString folder() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

} // namespace classtest
