/*
 * Lists the roles with their user and permission counts, filters them as the user types and opens
 * a role's detail page. charger() gathers everything in one background task and stores it in the
 * members; afficher() then draws loading, error, empty or cards from those members. Typing and
 * language changes only redraw, without a new read. Returning from the detail page reloads, since
 * grants may have changed there.
 */
#include "security/ui/roles_permissions_page.h"
#include "core/message_erreur_application_service.h"

#include "security/role_service.h"
#include "security/ui/permission_guard.h"
#include "security/ui/role_permissions_detail_page.h"
#include "ui/background_task.h"
#include "ui/forms/search_field.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/card_list_view.h"
#include "ui/lists/list_tile_card.h"
#include "ui/navigator.h"

#include <QPointer>
#include <QVBoxLayout>

namespace zelvan {

RolesPermissionsPage::RolesPermissionsPage(RoleService& roles, PermissionService& permissions,
                                           SecurityContextService& securite, QWidget* parent)
    : Page(parent), m_service(roles), m_permissionService(permissions), m_securite(securite) {
    setObjectName(QStringLiteral("roles-permissions-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_liste = new CardListView;
    m_liste->setObjectName(QStringLiteral("roles-list"));
    m_recherche = new SearchField;
    m_recherche->setObjectName(QStringLiteral("roles-search"));
    // The field is created once and afficher() merely hides or shows it, so the typed text
    // survives redraws and reloads.
    m_liste->ajouterEntete(m_recherche);
    m_cadre->setBody(m_liste);
    connect(m_recherche, &SearchField::texteModifie, this, [this] { afficher(); });
    layout->addWidget(new PermissionGuard(QStringLiteral("utilisateurs.voir"), m_cadre, m_securite));
    // retranslate() uses the scaffold, the search field and the list, so all three must exist by
    // now. Until the read started below ends, a redraw shows the loading state.
    connectRetranslation();
    charger();
}

RolesPermissionsPage::~RolesPermissionsPage() = default;

void RolesPermissionsPage::retranslate() {
    m_cadre->setTitle(selon(QStringLiteral("Rôles et permissions"), QStringLiteral("Roles and permissions")));
    m_recherche->setIndication(selon(QStringLiteral("Rechercher un rôle"), QStringLiteral("Search roles")));
    afficher();
}

// m_chargement is not set back to true here, so a reload leaves the present cards in place until
// its outcome arrives.
void RolesPermissionsPage::charger() {
    struct Lecture {
        QList<Role> roles;
        QHash<qint64, int> utilisateurs;
        QHash<qint64, int> permissions;
    };
    BackgroundTask::lancer<Lecture>(
        this,
        [&service = m_service] {
            Lecture lecture;
            lecture.roles = service.listerRolesDisponibles();
            lecture.utilisateurs = service.compterUtilisateursParRole();
            // The permission count costs one service call per role that has an id: five such roles
            // mean five calls on top of the two above. This is why the counting belongs in the
            // background work and not in afficher().
            for (const Role& role : lecture.roles) {
                if (role.id) {
                    lecture.permissions.insert(
                        *role.id, static_cast<int>(service.recupererPermissionsDuRole(*role.id).size()));
                }
            }
            return lecture;
        },
        [this](const Lecture& lecture) {
            m_roles = lecture.roles;
            m_utilisateurs = lecture.utilisateurs;
            m_permissions = lecture.permissions;
            // Without this, an error from an earlier read would keep hiding the list, because
            // afficher() tests m_erreur before it draws cards.
            m_erreur.reset();
            m_chargement = false;
            afficher();
        },
        [this](std::exception_ptr erreur) {
            m_erreur = BackgroundTask::message(erreur);
            m_chargement = false;
            afficher();
        });
}

// Relies on the object name set in afficher(); the result is null when no card carries it, as
// before the first read ends.
ListTileCard* RolesPermissionsPage::carte(const QString& codeRole) const {
    return m_liste->findChild<ListTileCard*>(QStringLiteral("role-card-") + codeRole);
}

// The order of the tests matters: loading hides everything else, an error hides the roles of an
// earlier read, and only then are cards built.
void RolesPermissionsPage::afficher() {
    if (m_chargement) {
        m_liste->afficherChargement();
        return;
    }
    if (m_erreur) {
        m_recherche->hide();
        m_liste->afficherErreur(
            selon(QStringLiteral("Chargement impossible : "), QStringLiteral("Unable to load: ")) +
            *m_erreur);
        return;
    }
    m_recherche->show();
    // The query is trimmed and lowercased, then looked for in the name and in the code: " CAIS "
    // becomes "cais" and matches a role named "Caissier". A query of spaces alone becomes empty
    // and keeps every role.
    const QString requete = m_recherche->text().trimmed().toLower();
    QList<QWidget*> cartes;
    for (const Role& role : m_roles) {
        if (!requete.isEmpty() && !role.nom.toLower().contains(requete) &&
            !role.code.toLower().contains(requete)) {
            continue;
        }
        // value() gives 0 for an id that is not in the table, so a role with no entry reads "No
        // users" or "No permissions".
        const int u = role.id ? m_utilisateurs.value(*role.id) : 0;
        const int p = role.id ? m_permissions.value(*role.id) : 0;
        const QString texteUtilisateurs =
            u == 0   ? selon(QStringLiteral("Aucun utilisateur"), QStringLiteral("No users"))
            : u == 1 ? selon(QStringLiteral("1 utilisateur"), QStringLiteral("1 user"))
                     : QString::number(u) + selon(QStringLiteral(" utilisateurs"), QStringLiteral(" users"));
        const QString textePermissions =
            p == 0   ? selon(QStringLiteral("Aucune permission"), QStringLiteral("No permissions"))
            : p == 1 ? QStringLiteral("1 permission")
                     : QString::number(p) + QStringLiteral(" permissions");
        auto* carte = new ListTileCard;
        carte->setObjectName(QStringLiteral("role-card-") + role.code);
        carte->setGlyphe(Glyphes::Glyphe::Administrateur);
        carte->setTitre(role.nom);
        carte->setSousTitre(
            role.code + QStringLiteral(" • ") + texteUtilisateurs + QStringLiteral(" • ") + textePermissions +
            QLatin1Char('\n') +
            (role.systeme
                 ? selon(QStringLiteral("Rôle système protégé"), QStringLiteral("Protected system role"))
                 : selon(QStringLiteral("Rôle personnalisé"), QStringLiteral("Custom role"))));
        carte->setLignesMax(3);
        carte->setChevron(true);
        carte->setActivable(true);
        // The role is captured by value, because a reload replaces m_roles while this card may
        // still be on screen.
        connect(carte, &ListTileCard::active, this, [this, role] { ouvrir(role); });
        cartes << carte;
    }
    if (cartes.isEmpty()) {
        m_liste->afficherVide(selon(QStringLiteral("Aucun rôle trouvé."), QStringLiteral("No roles found.")));
    } else {
        m_liste->afficherElements(cartes);
    }
}

void RolesPermissionsPage::ouvrir(const Role& role) {
    Navigator* navigateur = Navigator::of(this);
    if (!navigateur) {
        return;
    }
    // The callback can run after this page is destroyed; the QPointer is null by then and the
    // reload is skipped. The detail page holds its own copy of the role, so a reload here does not
    // alter it.
    QPointer<RolesPermissionsPage> pageVivante(this);
    navigateur->push(new RolePermissionsDetailPage(m_service, m_permissionService, m_securite, role),
                     [pageVivante](const QVariant&) {
                         if (pageVivante) {
                             pageVivante->charger();
                         }
                     });
}

} // namespace zelvan
