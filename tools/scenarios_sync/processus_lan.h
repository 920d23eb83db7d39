#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace zelvan {
class ApplicationServices;
class LanInterfaceLister;
class SecretStore;
} // namespace zelvan

namespace zelvan::scenarios {

// A device of the shop as a process of its own, driven by commands on standard input, one a
// line, so that an outside check can drive several of them and read their databases with the
// sqlite3 shell:
//
//   scenarios_sync principal <dossier>    the principal device (its server on 127.0.0.1)
//   scenarios_sync poste <dossier>        a joining device
//
// Both take the one-shot commands of the folder driver ("preparer", "mode hybride",
// "vendre P1 2", "etat", "lister"...), then:
//   "sync"                 one forced run of the signed-in scope: its four counts, or the
//                          failure's sentence;
//   "quitter"              stops the scope (a run in flight is cancelled) and leaves.
// The principal device also takes:
//   "serveur"              the administrator starts the server: "endpoint <url>";
//   "code"                 a join code for a joining device ("scenarios_sync <d> joindre <code>");
//   "approuver"            approves every claimed request for the enterprise's establishments;
//   "role <login> <code>"  gives that account the role of that code.
// Each command answers one or more lines and ends with "ok <commande>" or
// "erreur <commande> : <sentence>". Secrets live in the folder's test secrets.
struct ProcessusLan {
    bool principal = false;
    QString dossier;
    // The folder driver's commands: answers false for a name it does not know.
    std::function<bool(ApplicationServices&, const QString& nom, const QStringList& arguments)> communes;
    // Signs the administrator in (the server page's right and the security services' rights).
    std::function<void(ApplicationServices&)> connecterAdministrateur;
};

int executerProcessusLan(const ProcessusLan& processus);

} // namespace zelvan::scenarios
