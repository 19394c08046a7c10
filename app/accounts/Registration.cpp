#include "LedgerWindow.h"
#include "PartialPayments.h"
#include "forms/Modules.h"

// The designs of this module are compiled into its static library; they are registered by hand
// before the first window is built from them.
static void initAccountDesigns() {
    Q_INIT_RESOURCE(accounts);
}

namespace app {

namespace accounts {
QString design(const char* name) {
    static const bool registered = (initAccountDesigns(), true);
    (void)registered;
    return QStringLiteral(":/forms/%1.json").arg(QLatin1String(name));
}
} // namespace accounts

void registerAccounts() {
    using accounts::Ledger;
    Modules::addWindow(QStringLiteral("Form3"), [] { return new accounts::LedgerWindow(Ledger::Client); });
    Modules::addWindow(QStringLiteral("Form11"), [] { return new accounts::LedgerWindow(Ledger::Debtor); });
    Modules::addWindow(QStringLiteral("Form9"), [] { return new accounts::PartialPayments(Ledger::Client); });
    Modules::addWindow(QStringLiteral("Form12"),
                       [] { return new accounts::PartialPayments(Ledger::Debtor); });
}

} // namespace app
