/*
 * Shows the accounts as cards that can be searched and filtered, and runs the creation, edit,
 * status change and password reset started from them. `charger()` reads accounts and roles
 * together in a background task and stores them in the page; `rafraichirAffichage()` then redraws
 * the list from that stored state. Search and filters change only their own members and redraw,
 * without going back to the services. A change that succeeds ends in `charger()`, so the cards
 * show what the service now returns. When `m_comptesGeresAilleurs` is set, the actions that modify
 * accounts are hidden and their methods return at once.
 */
#include "security/ui/utilisateurs_page.h"
#include "core/message_erreur_application_service.h"

#include "security/role_service.h"
#include "security/security_context_service.h"
#include "security/ui/permission_guard.h"
#include "security/ui/reinitialisation_mot_de_passe_dialog.h"
#include "security/ui/utilisateur_form_page.h"
#include "security/utilisateur_service.h"
#include "ui/background_task.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/action_menu_button.h"
#include "ui/forms/form_style.h"
#include "ui/forms/largeur_bouton.h"
#include "ui/forms/search_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/responsive_row.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/card_list_view.h"
#include "ui/lists/filter_dropdown.h"
#include "ui/lists/list_tile_card.h"
#include "ui/lists/status_chip.h"
#include "ui/navigator.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

namespace {
// Day before month in both languages; an invalid date gives an empty text.
QString dateCourte(const QDateTime& date) {
    return date.toString(QStringLiteral("dd/MM/yyyy"));
}
} // namespace

UtilisateursPage::UtilisateursPage(UtilisateurService& utilisateurs, RoleService& roles,
                                   SecurityContextService& securite, QWidget* parent)
    : Page(parent), m_utilisateurs(utilisateurs), m_roles(roles), m_securite(securite) {
    setObjectName(QStringLiteral("utilisateurs-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_cadre->addAction(QStringLiteral("users-refresh"),
                       Glyphes::icone(Glyphes::Glyphe::Actualiser, Qt::white), QString(),
                       [this] { charger(); });

    // The headers stack in the order they are added: search, filters, the notice about the
    // principal device, then the count.
    m_liste = new CardListView;
    m_liste->setObjectName(QStringLiteral("users-list"));
    m_recherche = new SearchField;
    m_recherche->setObjectName(QStringLiteral("users-search"));
    m_liste->ajouterEntete(m_recherche);
    auto* filtres = new ResponsiveRow(520);
    m_filtreRole = new FilterDropdown;
    m_filtreRole->setObjectName(QStringLiteral("users-role-filter"));
    m_filtreStatut = new FilterDropdown;
    m_filtreStatut->setObjectName(QStringLiteral("users-status-filter"));
    filtres->ajouter(m_filtreRole);
    filtres->ajouter(m_filtreStatut);
    m_liste->ajouterEntete(filtres);
    m_ailleurs = new StyledLabel({}, StyledLabel::Role::Primaire);
    m_ailleurs->setObjectName(QStringLiteral("users-managed-elsewhere"));
    m_ailleurs->setTextFormat(Qt::PlainText);
    m_ailleurs->setWordWrap(true);
    // Hidden at first because `m_comptesGeresAilleurs` starts false; `setComptesGeresAilleurs()`
    // shows it.
    m_ailleurs->setVisible(false);
    m_liste->ajouterEntete(m_ailleurs);
    m_compte = new StyledLabel({}, StyledLabel::Role::Secondaire);
    m_compte->setObjectName(QStringLiteral("users-count"));
    m_liste->ajouterEntete(m_compte);
    m_cadre->setBody(m_liste);

    auto* ajouter = new QPushButton;
    ajouter->setIcon(Glyphes::icone(Glyphes::Glyphe::PersonneAjout, Qt::white));
    ajouter->setIconSize(QSize(20, 20));
    m_cadre->setFloatingActionButton(ajouter);
    ajouter->setFixedSize(128, 52);
    // Must be set before `majAjouter()` runs below, which does nothing while the pointer is null.
    m_ajouter = ajouter;
    connect(ajouter, &QPushButton::clicked, this, [this] { ouvrirFormulaire(std::nullopt); });
    // The button needs both conditions: accounts managed on this device and the creation right.
    // Having the right is not enough on a joining device.
    const auto majAjouter = [this] {
        if (m_ajouter) {
            m_ajouter->setVisible(!m_comptesGeresAilleurs &&
                                  m_securite.peut(QStringLiteral("utilisateurs.creer")));
        }
    };
    majAjouter();
    // Rights depend on who is signed in, so the button is judged again at each session change.
    // Passing `this` as context ends the connection with the page, which the lambda uses.
    connect(&m_securite.session(), &AuthSessionNotifier::changed, this, majAjouter);

    connect(m_recherche, &SearchField::texteModifie, this, [this](const QString& texte) {
        m_recherche_texte = texte;
        rafraichirAffichage();
    });
    // An invalid value means no filter. For the status filter below this matters: `false` is a
    // valid value that keeps the disabled accounts, while an invalid one keeps them all.
    connect(m_filtreRole, &FilterDropdown::valeurChoisie, this, [this](const QVariant& v) {
        m_filtreRoleId = v.isValid() ? std::optional<qint64>(v.toLongLong()) : std::nullopt;
        rafraichirAffichage();
    });
    connect(m_filtreStatut, &FilterDropdown::valeurChoisie, this, [this](const QVariant& v) {
        m_filtreActif = v.isValid() ? std::optional<bool>(v.toBool()) : std::nullopt;
        rafraichirAffichage();
    });
    connect(m_liste, &CardListView::reessayer, this, &UtilisateursPage::charger);

    // The guard wraps the whole scaffold, so the list, the filters and the add button all sit
    // behind the one viewing right.
    layout->addWidget(new PermissionGuard(QStringLiteral("utilisateurs.voir"), m_cadre, m_securite));
    // Comes after the widgets are created, since `retranslate()` and the redraw it triggers use
    // them without a null check.
    connectRetranslation();
    charger();
}

UtilisateursPage::~UtilisateursPage() = default;

QString UtilisateursPage::texteComptesGeresAilleurs() {
    return selon(QStringLiteral("Les comptes se gèrent sur l’appareil principal."),
                 QStringLiteral("Accounts are managed on the principal device."));
}

// The cards read the flag while they are built, so the redraw at the end is what updates their
// menus. If a load is running, the redraw shows only the loading state and the flag takes effect
// when the cards are built after it.
void UtilisateursPage::setComptesGeresAilleurs(bool ailleurs) {
    m_comptesGeresAilleurs = ailleurs;
    m_ailleurs->setText(texteComptesGeresAilleurs());
    m_ailleurs->setVisible(ailleurs);
    if (m_ajouter && ailleurs)
        m_ajouter->setVisible(false);
    rafraichirAffichage();
}

void UtilisateursPage::retranslate() {
    m_cadre->setTitle(selon(QStringLiteral("Utilisateurs"), QStringLiteral("Users")));
    // The page keeps no pointer to this button, so it is found by the name given to `addAction()`
    // in the constructor. The two names must stay the same, or the tooltip and the accessible name
    // are silently left unset.
    if (auto* bouton = m_cadre->findChild<QToolButton*>(QStringLiteral("users-refresh"))) {
        const QString texte = selon(QStringLiteral("Actualiser"), QStringLiteral("Refresh"));
        bouton->setToolTip(texte);
        bouton->setAccessibleName(texte);
    }
    // `m_ajouter` is kept as a plain `QWidget`, hence the cast before setting a text.
    if (auto* bouton = qobject_cast<QPushButton*>(m_ajouter)) {
        const QString texte = selon(QStringLiteral("Ajouter"), QStringLiteral("Add"));
        bouton->setText(texte);
        bouton->setAccessibleName(texte);
    }
    m_ailleurs->setText(texteComptesGeresAilleurs());
    m_recherche->setIndication(selon(QStringLiteral("Rechercher par nom ou identifiant"),
                                     QStringLiteral("Search by name or username")));
    m_filtreRole->setLibelle(selon(QStringLiteral("Rôle"), QStringLiteral("Role")));
    m_filtreRole->setLibelleTous(selon(QStringLiteral("Tous"), QStringLiteral("All")));
    m_filtreStatut->setLibelle(selon(QStringLiteral("Statut"), QStringLiteral("Status")));
    m_filtreStatut->setLibelleTous(selon(QStringLiteral("Tous"), QStringLiteral("All")));
    majOptionsFiltres();
    // Card texts, the count and the empty message are translated when they are built, so a
    // language change needs a full redraw and not just new labels.
    rafraichirAffichage();
}

// Rebuilds the choices from the loaded roles and the current language, then puts back the
// selection held in `m_filtreRoleId` and `m_filtreActif`. Those two members are the reference, not
// the widgets, so a reload or a language change keeps the filters in force.
void UtilisateursPage::majOptionsFiltres() {
    QList<QPair<QString, QVariant>> roles;
    for (const Role& role : m_listeRoles) {
        roles << qMakePair(role.nom, QVariant(role.id.value_or(0)));
    }
    m_filtreRole->setChoix(roles);
    m_filtreRole->setValeur(m_filtreRoleId ? QVariant(*m_filtreRoleId) : QVariant());
    m_filtreStatut->setChoix(
        {{selon(QStringLiteral("Actifs"), QStringLiteral("Active")), QVariant(true)},
         {selon(QStringLiteral("Désactivés"), QStringLiteral("Disabled")), QVariant(false)}});
    m_filtreStatut->setValeur(m_filtreActif ? QVariant(*m_filtreActif) : QVariant());
}

// The old error is dropped and the loading state drawn before the task starts. Both outcomes end
// in `fin`, which must clear `m_chargement` before redrawing, or the list would stay on the
// loading state.
void UtilisateursPage::charger() {
    m_chargement = true;
    m_erreur.reset();
    rafraichirAffichage();
    struct Lecture {
        QList<Utilisateur> comptes;
        QList<Role> roles;
    };
    const auto fin = [this] {
        m_chargement = false;
        majOptionsFiltres();
        rafraichirAffichage();
    };
    // The work captures just the two services and returns its results in `Lecture`; the page's
    // members are written in the callbacks. Accounts and roles come from one task, so a failure of
    // either read fails the whole load and the cards are never drawn with one half new.
    BackgroundTask::lancer<Lecture>(
        this,
        [&utilisateurs = m_utilisateurs, &roles = m_roles] {
            return Lecture{utilisateurs.listerUtilisateursDuContexte(), roles.listerRolesDisponibles()};
        },
        [this, fin](const Lecture& lecture) {
            m_comptes = lecture.comptes;
            m_listeRoles = lecture.roles;
            // Cleared first so that a role gone from the new reading does not linger. Roles
            // without an id are left out, since no account could refer to them.
            m_rolesParId.clear();
            for (const Role& role : lecture.roles) {
                if (role.id) {
                    m_rolesParId.insert(*role.id, role);
                }
            }
            fin();
        },
        [this, fin](std::exception_ptr erreur) {
            // The accounts and roles of the last successful load stay in memory, but the redraw
            // shows the error in their place.
            m_erreur = BackgroundTask::message(erreur);
            fin();
        });
}

// An account must pass all three tests, and an unset filter lets everything through. The query is
// trimmed and lower-cased, then searched anywhere in either name: " DUP " becomes "dup" and finds
// "Dupont". Accents still count, so "helene" does not find "Hélène".
QList<Utilisateur> UtilisateursPage::filtres() const {
    const QString requete = m_recherche_texte.trimmed().toLower();
    QList<Utilisateur> resultat;
    for (const Utilisateur& u : m_comptes) {
        const bool texte = requete.isEmpty() || u.nomComplet.toLower().contains(requete) ||
                           u.nomUtilisateur.toLower().contains(requete);
        const bool role = !m_filtreRoleId || u.roleId == *m_filtreRoleId;
        const bool statut = !m_filtreActif || u.actif == *m_filtreActif;
        if (texte && role && statut) {
            resultat << u;
        }
    }
    return resultat;
}

// The states are tested in order of priority: loading hides an earlier result, an error hides the
// accounts still in memory, and only then is the list filtered and drawn. Each call builds new
// cards, so a pointer to a card should not be kept across a redraw.
void UtilisateursPage::rafraichirAffichage() {
    if (m_chargement) {
        m_liste->afficherChargement();
        return;
    }
    if (m_erreur) {
        m_liste->afficherErreur(*m_erreur, selon(QStringLiteral("Réessayer"), QStringLiteral("Retry")));
        m_compte->clear();
        return;
    }
    const QList<Utilisateur> liste = filtres();
    const qsizetype n = liste.size();
    // Zero and one have their own wording; from two on the number is put before the plural, as in
    // "2 utilisateurs".
    m_compte->setText(n == 0   ? selon(QStringLiteral("Aucun utilisateur"), QStringLiteral("No users"))
                      : n == 1 ? selon(QStringLiteral("1 utilisateur"), QStringLiteral("1 user"))
                               : QString::number(n) +
                                     selon(QStringLiteral(" utilisateurs"), QStringLiteral(" users")));
    if (liste.isEmpty()) {
        m_liste->afficherVide(
            selon(QStringLiteral("Aucun utilisateur trouvé."), QStringLiteral("No users found.")));
        return;
    }
    QList<QWidget*> cartes;
    for (const Utilisateur& u : liste) {
        cartes << carteUtilisateur(u);
    }
    m_liste->afficherElements(cartes);
}

// Finds the card by the object name that `carteUtilisateur()` gives it, "user-card-42" for id 42,
// so both formats must match. Returns null when no such card is in the list, for instance when the
// account is filtered out.
ListTileCard* UtilisateursPage::carte(qint64 utilisateurId) const {
    return m_liste->findChild<ListTileCard*>(QStringLiteral("user-card-%1").arg(utilisateurId));
}

ListTileCard* UtilisateursPage::carteUtilisateur(const Utilisateur& u) {
    auto* carte = new ListTileCard;
    carte->setObjectName(QStringLiteral("user-card-%1").arg(u.id.value_or(0)));
    carte->setGlyphe(u.actif ? Glyphes::Glyphe::Utilisateurs : Glyphes::Glyphe::PersonneBarree);
    if (!u.actif) {
        carte->setCouleurAccent(QColor::fromRgb(ModuleTheme::hint));
    }
    carte->setTitre(u.nomComplet);
    // An account can point to a role that is not among those loaded; the card then says so instead
    // of reading a missing entry.
    const auto role = m_rolesParId.constFind(u.roleId);
    QStringList lignes;
    lignes << u.nomUtilisateur + QStringLiteral(" • ") +
                  (role != m_rolesParId.cend()
                       ? role->nom
                       : selon(QStringLiteral("Rôle inconnu"), QStringLiteral("Unknown role")));
    if (u.doitChangerMotDePasse) {
        lignes << selon(QStringLiteral("Changement de mot de passe requis"),
                        QStringLiteral("Password change required"));
    }
    lignes << selon(QStringLiteral("Créé le"), QStringLiteral("Created on")) + QLatin1Char(' ') +
                  dateCourte(u.dateCreation);
    // An account that has never signed in has no such date, and the line is left out.
    if (u.derniereConnexion) {
        lignes << selon(QStringLiteral("Dernière connexion : "), QStringLiteral("Last sign-in: ")) +
                      dateCourte(*u.derniereConnexion);
    }
    carte->setSousTitre(lignes.join(QLatin1Char('\n')));

    auto* fin = new QWidget;
    auto* h = new QHBoxLayout(fin);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    auto* statut = new StatusChip(u.actif ? selon(QStringLiteral("Actif"), QStringLiteral("Active"))
                                          : selon(QStringLiteral("Désactivé"), QStringLiteral("Disabled")),
                                  QColor::fromRgb(u.actif ? ModuleTheme::success : ModuleTheme::error));
    statut->setObjectName(QStringLiteral("user-status"));
    h->addWidget(statut);
    auto* menu = new ActionMenuButton(selon(QStringLiteral("Actions"), QStringLiteral("Actions")));
    // `u` refers to an element of a list local to the redraw, which is gone by the time the menu
    // is used. The lambdas below therefore hold their own copy.
    const Utilisateur compte = u;
    // Given as a function rather than a fixed list, so the rights are read when it is called and
    // not when the card is built. The status entry's label follows the account as it was when the
    // card was drawn.
    menu->setEntrees([compte, &securite = m_securite] {
        QList<ActionMenuButton::Entree> entrees;
        if (securite.peut(QStringLiteral("utilisateurs.modifier"))) {
            entrees << ActionMenuButton::Entree{selon(QStringLiteral("Modifier"), QStringLiteral("Edit")),
                                                QStringLiteral("modifier")};
        }
        if (securite.peut(QStringLiteral("utilisateurs.desactiver"))) {
            entrees << ActionMenuButton::Entree{
                compte.actif ? selon(QStringLiteral("désactiver"), QStringLiteral("deactivate"))
                             : selon(QStringLiteral("réactiver"), QStringLiteral("reactivate")),
                QStringLiteral("statut")};
        }
        // The password reset is under the same right as editing, not one of its own.
        if (securite.peut(QStringLiteral("utilisateurs.modifier"))) {
            entrees << ActionMenuButton::Entree{
                selon(QStringLiteral("Réinitialiser le mot de passe"), QStringLiteral("Reset password")),
                QStringLiteral("mot_de_passe")};
        }
        return entrees;
    });
    // The values compared here are those given to the entries above; one that matches none of them
    // does nothing.
    connect(menu, &ActionMenuButton::entreeChoisie, this, [this, compte](const QString& valeur) {
        if (valeur == QLatin1String("modifier")) {
            ouvrirFormulaire(compte);
        } else if (valeur == QLatin1String("statut")) {
            changerStatut(compte);
        } else if (valeur == QLatin1String("mot_de_passe")) {
            reinitialiser(compte);
        }
    });
    h->addWidget(menu);
    // The principal device's next snapshot would undo any change made here.
    menu->setVisible(!m_comptesGeresAilleurs);
    carte->setFin(fin);
    return carte;
}

// An empty `utilisateur` opens the form for a creation, a filled one for an edit. The method is
// public, so it checks the flag itself rather than rely on the hidden button and menus.
void UtilisateursPage::ouvrirFormulaire(const std::optional<Utilisateur>& utilisateur) {
    if (m_comptesGeresAilleurs) {
        return;
    }
    Navigator* navigateur = Navigator::of(this);
    if (!navigateur) {
        return;
    }
    // The result arrives later, when the page may already be gone; the `QPointer` is then null and
    // the callback does nothing.
    QPointer<UtilisateursPage> pageVivante(this);
    navigateur->push(new UtilisateurFormPage(m_utilisateurs, m_roles, m_securite, utilisateur),
                     [pageVivante](const QVariant& resultat) {
                         // Only a true result reloads. Closing the form without a result gives an
                         // invalid `QVariant`, which reads as false, and the list stays as it is.
                         if (pageVivante && resultat.toBool()) {
                             pageVivante->charger();
                         }
                     });
}

// Asks for confirmation, then switches the account to the opposite state: an active one is
// deactivated, a disabled one reactivated.
void UtilisateursPage::changerStatut(const Utilisateur& u) {
    if (m_comptesGeresAilleurs) {
        return;
    }
    const QString verbe = u.actif ? selon(QStringLiteral("désactiver"), QStringLiteral("deactivate"))
                                  : selon(QStringLiteral("réactiver"), QStringLiteral("reactivate"));
    // French puts a space before the question mark and English does not, hence two endings.
    const QString titre = verbe + selon(QStringLiteral(" ?"), QStringLiteral("?"));
    const QString texte = selon(QStringLiteral("Voulez-vous ") + verbe + QStringLiteral(" le compte de ") +
                                    u.nomComplet + QStringLiteral(" ?"),
                                QStringLiteral("Do you want to ") + verbe + QStringLiteral(" ") +
                                    u.nomComplet + QStringLiteral("’s account?"));
    QPointer<UtilisateursPage> pageVivante(this);
    auto* dialogue = ConfirmationDialog::demander(
        this, titre, texte, selon(QStringLiteral("Confirmer"), QStringLiteral("Confirm")),
        selon(QStringLiteral("Annuler"), QStringLiteral("Cancel")), [pageVivante, u](bool confirme) {
            // Refusing, a page already destroyed or an account without an id all end here, before
            // any service call.
            if (!confirme || !pageVivante || !u.id) {
                return;
            }
            UtilisateursPage* page = pageVivante;
            BackgroundTask::lancer(
                page,
                [&utilisateurs = page->m_utilisateurs, id = *u.id, actif = u.actif] {
                    if (actif) {
                        utilisateurs.desactiverUtilisateur(id);
                    } else {
                        utilisateurs.activerUtilisateur(id);
                    }
                },
                [page] { page->charger(); },
                [page](std::exception_ptr erreur) { MessageBar::showFailure(page, {}, erreur); });
        });
    dialogue->setObjectName(QStringLiteral("user-status-dialog"));
    elargirPourLibelle(dialogue->boutonConfirmer());
    elargirPourLibelle(dialogue->boutonAnnuler());
}

// The dialog collects the temporary password and the change-at-sign-in choice; the service is
// called only once it is accepted. On failure a message is shown and the list is not reloaded.
void UtilisateursPage::reinitialiser(const Utilisateur& u) {
    if (m_comptesGeresAilleurs) {
        return;
    }
    auto* dialogue = new ReinitialisationMotDePasseDialog(u.nomComplet, this);
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<UtilisateursPage> pageVivante(this);
    connect(dialogue, &QDialog::finished, this, [pageVivante, dialogue, u](int code) {
        if (code != QDialog::Accepted || !pageVivante || !u.id) {
            return;
        }
        // Must be read inside this handler: with `WA_DeleteOnClose` the dialog is deleted once
        // control returns to the event loop. The task works on this copy and never on the dialog.
        const auto resultat = dialogue->resultat();
        UtilisateursPage* page = pageVivante;
        BackgroundTask::lancer(
            page,
            [&utilisateurs = page->m_utilisateurs, id = *u.id, resultat] {
                utilisateurs.reinitialiserMotDePasse(id, resultat.motDePasse, resultat.confirmation,
                                                     resultat.doitChanger);
            },
            [page] {
                MessageBar::show(page,
                                 selon(QStringLiteral("Mot de passe temporaire enregistré."),
                                       QStringLiteral("Temporary password saved.")),
                                 MessageBar::Kind::Success);
                page->charger();
            },
            [page](std::exception_ptr erreur) { MessageBar::showFailure(page, {}, erreur); });
    });
    // `open()` returns at once, unlike `exec()`, so the outcome comes only through the `finished`
    // handler, which has to be connected before.
    dialogue->open();
}

} // namespace zelvan
