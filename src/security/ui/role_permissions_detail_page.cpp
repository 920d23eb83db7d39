/*
 * Shows one role's permissions as switches grouped by module and sends each flip to the role
 * service. charger() reads the permission list and the role's granted codes in the background, and
 * afficher() rebuilds all the cards from the stored result. changer() runs one grant or withdrawal
 * as a background task, then reloads on success or redraws on failure. The constructor creates the
 * scaffold and the list before it connects retranslation and starts loading, because retranslate()
 * and afficher() use both pointers unchecked.
 */
#include "security/ui/role_permissions_detail_page.h"

#include "security/permission_service.h"
#include "security/role_service.h"
#include "security/security_context_service.h"
#include "security/ui/permission_guard.h"
#include "ui/background_task.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/form_style.h"
#include "ui/forms/switch_row.h"
#include "ui/layout/card.h"
#include "ui/layout/expandable_section.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/card_list_view.h"
#include "ui/theme/module_theme.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace zelvan {

// The table is built once, on the first call, and holds both languages; selon() picks the text at
// each call, so a language change needs no new table.
QString RolePermissionsDetailPage::nomModule(const QString& module) {
    static const QHash<QString, QPair<QString, QString>> noms = {
        {QStringLiteral("dashboard"), {QStringLiteral("Tableau de bord"), QStringLiteral("Dashboard")}},
        {QStringLiteral("produits"), {QStringLiteral("Produits"), QStringLiteral("Products")}},
        {QStringLiteral("achats"), {QStringLiteral("Achats"), QStringLiteral("Purchases")}},
        {QStringLiteral("ventes"), {QStringLiteral("Ventes"), QStringLiteral("Sales")}},
        {QStringLiteral("clients"), {QStringLiteral("Clients"), QStringLiteral("Customers")}},
        {QStringLiteral("fournisseurs"), {QStringLiteral("Fournisseurs"), QStringLiteral("Suppliers")}},
        {QStringLiteral("inventaires"),
         {QStringLiteral("Inventaires physiques"), QStringLiteral("Physical inventories")}},
        {QStringLiteral("lots"), {QStringLiteral("Lots"), QStringLiteral("Batches")}},
        {QStringLiteral("peremptions"), {QStringLiteral("Péremptions"), QStringLiteral("Expirations")}},
        {QStringLiteral("pertes"), {QStringLiteral("Pertes"), QStringLiteral("Losses")}},
        {QStringLiteral("mouvements"),
         {QStringLiteral("Mouvements de stock"), QStringLiteral("Stock movements")}},
        {QStringLiteral("rapports"), {QStringLiteral("Rapports"), QStringLiteral("Reports")}},
        {QStringLiteral("parametres"), {QStringLiteral("Paramètres"), QStringLiteral("Settings")}},
        {QStringLiteral("sauvegardes"), {QStringLiteral("Sauvegardes"), QStringLiteral("Backups")}},
        {QStringLiteral("utilisateurs"),
         {QStringLiteral("Utilisateurs, rôles et permissions"),
          QStringLiteral("Users, roles, and permissions")}},
    };
    const auto it = noms.constFind(module);
    return it == noms.cend() ? module : selon(it->first, it->second);
}

RolePermissionsDetailPage::RolePermissionsDetailPage(RoleService& roles, PermissionService& permissions,
                                                     SecurityContextService& securite, const Role& role,
                                                     QWidget* parent)
    : Page(parent), m_role(role), m_roles(roles), m_permissionsService(permissions), m_securite(securite) {
    setObjectName(QStringLiteral("role-permissions-detail-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_liste = new CardListView;
    m_liste->setObjectName(QStringLiteral("role-permissions"));
    m_cadre->setBody(m_liste);
    // The scaffold enters the layout through the guard, which ties seeing the page to
    // "utilisateurs.voir". The right to change a grant is a separate question, answered by
    // modifiable().
    layout->addWidget(new PermissionGuard(QStringLiteral("utilisateurs.voir"), m_cadre, m_securite));
    connectRetranslation();
    charger();
}

RolePermissionsDetailPage::~RolePermissionsDetailPage() = default;

// Asked afresh at each call instead of being stored: afficher() uses it to enable the switches and
// changer() asks again before it sends anything. A system role answers false whatever the user's
// permissions are.
bool RolePermissionsDetailPage::modifiable() const {
    return !m_role.systeme && m_securite.peut(QStringLiteral("utilisateurs.modifier"));
}

// Until the first read ends only the title is set, since there is nothing to list and the read's
// callbacks draw the page themselves. Afterwards the whole list is rebuilt, because the cards take
// their texts when they are created.
void RolePermissionsDetailPage::retranslate() {
    m_cadre->setTitle(m_role.nom);
    if (!m_chargement) {
        afficher();
    }
}

void RolePermissionsDetailPage::charger() {
    struct Lecture {
        QList<Permission> toutes;
        QSet<QString> accordees;
    };
    // The work captures the two services and the role's id, not the page, so it reads no member
    // that the callbacks write. The services must outlive the task. A role without an id is read
    // as id 0.
    BackgroundTask::lancer<Lecture>(
        this,
        [&permissions = m_permissionsService, &roles = m_roles, roleId = m_role.id.value_or(0)] {
            Lecture lecture;
            lecture.toutes = permissions.listerPermissions();
            for (const Permission& p : roles.recupererPermissionsDuRole(roleId)) {
                lecture.accordees.insert(p.code);
            }
            return lecture;
        },
        [this](const Lecture& lecture) {
            // Both lists are replaced together, so afficher() compares permissions and grants from
            // the same read.
            m_permissions = lecture.toutes;
            m_accordees = lecture.accordees;
            m_chargement = false;
            afficher();
        },
        [this](std::exception_ptr erreur) {
            // The page keeps what it showed and says why.
            MessageBar::showFailure(this, {}, erreur);
            // Cleared on failure too, otherwise retranslate() would go on skipping the redraw. If
            // the first read fails, both lists are still empty and only the header card appears.
            m_chargement = false;
            afficher();
        });
}

// Finds the row by the object name that afficher() gives it, and returns null when there is no
// such row, as before the first read ends. Each redraw creates new rows, so look the switch up
// again instead of keeping the pointer.
SwitchRow* RolePermissionsDetailPage::interrupteur(const QString& code) const {
    return m_liste->findChild<SwitchRow*>(QStringLiteral("permission-") + code);
}

// Switch positions come from m_accordees alone, so a redraw also puts back a switch that was
// flipped without being saved.
void RolePermissionsDetailPage::afficher() {
    QList<QWidget*> cartes;
    auto* entete = new Card;
    entete->setObjectName(QStringLiteral("role-header"));
    entete->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    entete->contenu()->setContentsMargins(16, 14, 16, 14);
    entete->contenu()->setSpacing(6);
    auto* description =
        new QLabel(m_role.description && !m_role.description->isEmpty()
                       ? *m_role.description
                       : selon(QStringLiteral("Aucune description"), QStringLiteral("No description")));
    // Plain text keeps QLabel from interpreting markup in a description that comes from the role's
    // data.
    description->setTextFormat(Qt::PlainText);
    description->setWordWrap(true);
    entete->contenu()->addWidget(description);
    auto* code = new QLabel(selon(QStringLiteral("Code : "), QStringLiteral("Code: ")) + m_role.code);
    code->setTextFormat(Qt::PlainText);
    FormStyle::appliquerCouleurTexte(code, QColor::fromRgb(ModuleTheme::onSurfaceVariant));
    entete->contenu()->addWidget(code);
    if (m_role.systeme) {
        auto* protege = new QLabel(selon(QStringLiteral("Rôle système protégé : consultation seule."),
                                         QStringLiteral("Protected system role: read-only.")));
        protege->setTextFormat(Qt::PlainText);
        protege->setObjectName(QStringLiteral("role-protected"));
        FormStyle::appliquerPolice(protege, 11, QFont::Bold);
        entete->contenu()->addWidget(protege);
    }
    cartes << entete;

    const bool editable = modifiable();
    // Sections follow the first appearance of each module in m_permissions: rows of ventes,
    // achats, ventes give the sections ventes, then achats, with both ventes rows in the first.
    QStringList modules;
    for (const Permission& p : m_permissions) {
        if (!modules.contains(p.module)) {
            modules << p.module;
        }
    }
    for (const QString& module : modules) {
        auto* section = new ExpandableSection;
        section->setObjectName(QStringLiteral("module-") + module);
        section->setTitre(nomModule(module));
        for (const Permission& p : m_permissions) {
            if (p.module != module) {
                continue;
            }
            auto* ligne = new SwitchRow;
            ligne->setObjectName(QStringLiteral("permission-") + p.code);
            ligne->setTitre(p.description && !p.description->isEmpty() ? *p.description : p.action);
            ligne->setSousTitre(p.code);
            ligne->setChecked(m_accordees.contains(p.code));
            // An empty m_enCours differs from every code, so with no change running only
            // "editable" counts. A redraw during a change locks the row of that code and leaves
            // the others usable.
            ligne->setModifiable(editable && m_enCours != p.code);
            // The handler keeps its own copy of the code, because p refers to an element of
            // m_permissions, which a reload replaces. The connection comes after setChecked(), so
            // setting the initial position cannot start a change.
            const QString c = p.code;
            connect(ligne, &SwitchRow::bascule, this, [this, c](bool accorder) { changer(c, accorder); });
            section->contenuSection()->addWidget(ligne);
        }
        cartes << section;
    }
    m_liste->afficherElements(cartes);
}

void RolePermissionsDetailPage::changer(const QString& code, bool accorder) {
    // The switch has already moved on screen when this runs, so a refused call redraws to bring it
    // back to the stored grant.
    if (!modifiable() || m_enCours == code) {
        afficher();
        return;
    }
    m_enCours = code;
    BackgroundTask::lancer(
        this,
        [&roles = m_roles, roleId = m_role.id.value_or(0), code, accorder] {
            if (accorder) {
                roles.affecterPermission(roleId, code);
            } else {
                roles.retirerPermission(roleId, code);
            }
        },
        [this] {
            // Released before the reload, so that the redraw at its end finds the row unlocked.
            // The grants are read again rather than patched here, which keeps m_accordees equal to
            // what the service returns.
            m_enCours.reset();
            charger();
        },
        [this](std::exception_ptr erreur) {
            MessageBar::showFailure(this, {}, erreur);
            // No reload after a failed change: the switch goes back to the unchanged grant.
            m_enCours.reset();
            afficher();
        });
}

} // namespace zelvan
