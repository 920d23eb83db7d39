/*
 * Shows the audit journal as a scrolling list of cards under a row of filters, and opens a detail
 * dialogue when a card is activated. A change of filter is stored in a member and calls `charger`,
 * which reads the first page and replaces `m_entrees` and the cursor `m_suivant`. Nearing the end
 * of the list calls `chargerSuite`, which reads from that cursor and appends. Both reads go
 * through `m_lecture`, so the two cannot both deliver a result. The list is drawn from the state
 * in `afficher`, and `majChoix` rebuilds the filter choices from the entries loaded so far.
 */
#include "security/ui/journal_audit_page.h"

#include "core/horloge.h"
#include "core/message_erreur_application_service.h"
#include "security/journal_audit_service.h"
#include "security/ui/permission_guard.h"
#include "ui/background_task.h"
#include "ui/feedback/detail_dialog.h"
#include "ui/forms/form_style.h"
#include "ui/layout/card.h"
#include "ui/layout/responsive_row.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/card_list_view.h"
#include "ui/lists/filter_chips.h"
#include "ui/lists/filter_dropdown.h"
#include "ui/lists/list_tile_card.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvan {

namespace {
// `QJsonDocument::Indented` indents by four spaces per level and ends with a line feed. The
// replacement halves the indent, so a key at depth two moves from eight spaces to four, and
// `trimmed` drops the final line feed.
QString json(const QVariantMap& valeurs) {
    return QString::fromUtf8(
               QJsonDocument(QJsonObject::fromVariantMap(valeurs)).toJson(QJsonDocument::Indented))
        .replace(QStringLiteral("    "), QStringLiteral("  "))
        .trimmed();
}

// An entry with an empty user name is shown under this label on the card and in the detail alike.
QString nomOuSysteme(const QString& nom) {
    return nom.isEmpty() ? QStringLiteral("Système") : nom;
}
} // namespace

JournalAuditPage::JournalAuditPage(JournalAuditService& journal, SecurityContextService& securite,
                                   Horloge& horloge, QWidget* parent)
    : Page(parent), m_journal(journal), m_securite(securite), m_horloge(horloge) {
    setObjectName(QStringLiteral("journal-audit-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    // The action is kept in `m_rafraichir` because `charger` disables it while a first page is
    // read.
    m_rafraichir = m_cadre->addAction(QStringLiteral("audit-refresh"),
                                      Glyphes::icone(Glyphes::Glyphe::Actualiser, Qt::white),
                                      QStringLiteral("Actualiser"), [this] { charger(); });

    m_liste = new CardListView;
    m_liste->setObjectName(QStringLiteral("audit-list"));
    auto* filtres = new Card;
    filtres->setObjectName(QStringLiteral("audit-filters"));
    filtres->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    filtres->contenu()->setContentsMargins(16, 14, 16, 14);
    filtres->contenu()->setSpacing(12);
    m_periodes = new FilterChips(QStringLiteral("audit-period-"));
    m_periodes->setOptions({{QStringLiteral("Tout"), QStringLiteral("tout")},
                            {QStringLiteral("Aujourd’hui"), QStringLiteral("aujourdhui")},
                            {QStringLiteral("7 jours"), QStringLiteral("semaine")},
                            {QStringLiteral("Ce mois"), QStringLiteral("mois")}});
    // The starting value is set before the signal is connected below, so it cannot start a read
    // from here; the first read is the call at the end of the constructor.
    m_periodes->setValeur(QStringLiteral("tout"));
    filtres->contenu()->addWidget(m_periodes);
    auto* selecteurs = new ResponsiveRow(520);
    m_filtreUtilisateur = new FilterDropdown;
    m_filtreUtilisateur->setObjectName(QStringLiteral("audit-user-filter"));
    m_filtreUtilisateur->setLibelle(QStringLiteral("Utilisateur"));
    m_filtreModule = new FilterDropdown;
    m_filtreModule->setObjectName(QStringLiteral("audit-module-filter"));
    m_filtreModule->setLibelle(QStringLiteral("Module"));
    m_filtreAction = new FilterDropdown;
    m_filtreAction->setObjectName(QStringLiteral("audit-action-filter"));
    m_filtreAction->setLibelle(QStringLiteral("Action"));
    selecteurs->ajouter(m_filtreUtilisateur);
    selecteurs->ajouter(m_filtreModule);
    selecteurs->ajouter(m_filtreAction);
    filtres->contenu()->addWidget(selecteurs);
    m_liste->ajouterEntete(filtres);
    m_cadre->setBody(m_liste);

    // The chips carry fixed keys and not their labels, so this mapping holds in both languages. A
    // key that is not recognised falls back to the whole journal.
    connect(m_periodes, &FilterChips::valeurChoisie, this, [this](const QVariant& v) {
        const QString p = v.toString();
        m_periode = p == QLatin1String("aujourdhui") ? Periode::Aujourdhui
                    : p == QLatin1String("semaine")  ? Periode::Semaine
                    : p == QLatin1String("mois")     ? Periode::Mois
                                                     : Periode::Tout;
        charger();
    });
    // An invalid variant means that no value is chosen and becomes an empty optional, that is, no
    // criterion. An empty but valid text would stay a criterion.
    const auto texteOuRien = [](const QVariant& v) {
        return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
    };
    connect(m_filtreUtilisateur, &FilterDropdown::valeurChoisie, this,
            [this, texteOuRien](const QVariant& v) {
                m_utilisateur = texteOuRien(v);
                charger();
            });
    connect(m_filtreModule, &FilterDropdown::valeurChoisie, this, [this, texteOuRien](const QVariant& v) {
        m_module = texteOuRien(v);
        charger();
    });
    connect(m_filtreAction, &FilterDropdown::valeurChoisie, this, [this, texteOuRien](const QVariant& v) {
        m_action = texteOuRien(v);
        charger();
    });
    // The signal needs no filtering here: `chargerSuite` decides itself whether a read may start.
    connect(m_liste, &CardListView::finApprochee, this, &JournalAuditPage::chargerSuite);

    layout->addWidget(new PermissionGuard(QStringLiteral("audit.consulter"), m_cadre, m_securite));
    connectRetranslation();
    charger();
}

// Gives the lower bound of a period, or nothing for the whole journal. With `maintenant` at 15 May
// 14:30, today starts on 15 May at 00:00, the week on 8 May at 14:30 and the month on 1 May at
// 00:00. Midnight is taken in local time.
std::optional<QDateTime> JournalAuditPage::debut(Periode periode, const QDateTime& maintenant) {
    switch (periode) {
    case Periode::Tout:
        return std::nullopt;
    case Periode::Aujourdhui:
        return QDateTime(maintenant.date(), QTime(0, 0));
    case Periode::Semaine:
        // Seven days of 86400 seconds make 604800. The week therefore slides with the clock and
        // does not start at midnight as the other periods do.
        return maintenant.addSecs(-604800);
    case Periode::Mois:
        return QDateTime(QDate(maintenant.date().year(), maintenant.date().month(), 1), QTime(0, 0));
    }
    // Reached only by a value outside the enumerators; it is treated as no lower bound.
    return std::nullopt;
}

void JournalAuditPage::retranslate() {
    m_cadre->setTitle(selon(QStringLiteral("Journal d’audit"), QStringLiteral("Audit log")));
    // The value is read before the options are replaced and put back afterwards, so a change of
    // language keeps the chosen period.
    const QVariant periode = m_periodes->valeur();
    m_periodes->setOptions(
        {{selon(QStringLiteral("Tout"), QStringLiteral("All")), QStringLiteral("tout")},
         {selon(QStringLiteral("Aujourd’hui"), QStringLiteral("Today")), QStringLiteral("aujourdhui")},
         {selon(QStringLiteral("7 jours"), QStringLiteral("7 days")), QStringLiteral("semaine")},
         {selon(QStringLiteral("Ce mois"), QStringLiteral("This month")), QStringLiteral("mois")}});
    m_periodes->setValeur(periode.isValid() ? periode : QVariant(QStringLiteral("tout")));
    m_filtreUtilisateur->setLibelle(selon(QStringLiteral("Utilisateur"), QStringLiteral("User")));
    m_filtreUtilisateur->setLibelleTous(selon(QStringLiteral("Tous"), QStringLiteral("All")));
    m_filtreModule->setLibelleTous(selon(QStringLiteral("Tous"), QStringLiteral("All")));
    m_filtreAction->setLibelleTous(selon(QStringLiteral("Tous"), QStringLiteral("All")));
    majChoix();
    // While a first page is being read, the list stays in its loading state and the end of
    // `charger` draws it. Otherwise the cards are rebuilt so that their texts follow the new
    // language.
    if (!m_chargement) {
        afficher();
    }
}

// Gathers the criteria at the moment of the call. The start of the period is computed again from
// the clock each time, for a next page as well as for a first one.
FiltresJournalAudit JournalAuditPage::filtresActuels() const {
    FiltresJournalAudit f;
    f.action = m_action;
    f.depuis = debut(m_periode, m_horloge.maintenant());
    f.module = m_module;
    f.utilisateurNom = m_utilisateur;
    return f;
}

// Restarts the journal from its first page with the current filters. The old entries and cursor
// stay in place until the read ends, but `m_chargement` keeps `chargerSuite` from using that
// cursor with the new filters.
void JournalAuditPage::charger() {
    m_chargement = true;
    // A next page being read is overtaken by this read, so its callbacks cannot be relied on to
    // clear the flag. Left true, it would block every later next page.
    m_suiteEnCours = false;
    m_erreur.reset();
    if (m_rafraichir) {
        m_rafraichir->setEnabled(false);
    }
    m_liste->afficherChargement();
    // A filter changed while a read runs starts another; the last one asked wins (a reload
    // also overtakes a next page being read).
    const auto fin = [this] {
        // The flag must fall before `afficher`, which tests it first and would otherwise keep
        // showing the loading state. The callers fill the entries, the cursor or the error before
        // calling `fin` for the same reason.
        m_chargement = false;
        if (m_rafraichir) {
            m_rafraichir->setEnabled(true);
        }
        majChoix();
        afficher();
    };
    // The filters are copied into the task when it is created, so a later change on the page does
    // not alter a read already started. The journal service is held by reference and must outlive
    // the read.
    m_lecture.lancer<PageJournalAudit>(
        this,
        [&journal = m_journal, filtres = filtresActuels()] {
            return journal.consulterPage(filtres, taillePage);
        },
        [this, fin](const PageJournalAudit& page) {
            m_entrees = page.entrees;
            m_suivant = page.suivant;
            fin();
        },
        [this, fin](std::exception_ptr erreur) {
            // After a failure nothing of the former result remains, and without a cursor scrolling
            // starts no read. The chosen filters are kept, so a refresh asks the same question
            // again.
            m_entrees.clear();
            m_suivant.reset();
            m_erreur =
                QStringLiteral("Impossible de charger le journal : ") + BackgroundTask::message(erreur);
            fin();
        });
}

// Does nothing during a first page, during another next page, or without a cursor, which is how
// the last page is recognised.
void JournalAuditPage::chargerSuite() {
    if (m_chargement || m_suiteEnCours || !m_suivant) {
        return;
    }
    m_suiteEnCours = true;
    // The cursor is copied with the filters: it marks where the previous page stopped. Sharing
    // `m_lecture` with `charger` lets a reload replace this read.
    m_lecture.lancer<PageJournalAudit>(
        this,
        [&journal = m_journal, filtres = filtresActuels(), curseur = m_suivant] {
            return journal.consulterPage(filtres, taillePage, curseur);
        },
        [this](const PageJournalAudit& page) {
            m_suiteEnCours = false;
            m_entrees += page.entrees;
            m_suivant = page.suivant;
            // Cards are built for the new entries alone. With 50 entries on screen and a full
            // second page, 50 cards are added and `m_entrees` holds 100.
            QList<QWidget*> cartes;
            for (const EntreeJournalAudit& e : page.entrees) {
                cartes << carte(e);
            }
            m_liste->ajouterElements(cartes);
            majChoix();
        },
        [this](std::exception_ptr erreur) {
            m_suiteEnCours = false;
            // Dropping the cursor stops further attempts while the list is scrolled. The loaded
            // entries stay in `m_entrees`, but `afficher` puts the error first, so the list shows
            // it until `charger` clears it.
            m_suivant.reset();
            m_erreur =
                QStringLiteral("Impossible de charger le journal : ") + BackgroundTask::message(erreur);
            afficher();
        });
}

// Rebuilds the three dropdowns after each read and after a change of language. A value that occurs
// only in pages not yet read is not offered until its page is loaded.
void JournalAuditPage::majChoix() {
    // The choices come from the entries on screen, sorted by character codes.
    QStringList utilisateurs, modules, actions;
    for (const EntreeJournalAudit& e : m_entrees) {
        // Entries without a user name give no choice, since the label shown for them is not a
        // stored name that could be searched.
        if (!e.utilisateurNom.isEmpty() && !utilisateurs.contains(e.utilisateurNom)) {
            utilisateurs << e.utilisateurNom;
        }
        if (!modules.contains(e.module)) {
            modules << e.module;
        }
        if (!actions.contains(e.action)) {
            actions << e.action;
        }
    }
    // The list is taken by value because it is sorted in place. The comparison is case-sensitive
    // and ignores the locale, so "Zoé" comes before "anne".
    const auto choix = [](QStringList valeurs) {
        std::sort(valeurs.begin(), valeurs.end(),
                  [](const QString& a, const QString& b) { return a.compare(b) < 0; });
        QList<QPair<QString, QVariant>> liste;
        for (const QString& v : valeurs) {
            liste << qMakePair(v, QVariant(v));
        }
        return liste;
    };
    m_filtreUtilisateur->setChoix(choix(utilisateurs));
    // The active criterion is set again after the choices. It still applies to the reads when the
    // entries loaded no longer contain it, for example after an empty result.
    m_filtreUtilisateur->setValeur(m_utilisateur ? QVariant(*m_utilisateur) : QVariant());
    m_filtreModule->setChoix(choix(modules));
    m_filtreModule->setValeur(m_module ? QVariant(*m_module) : QVariant());
    m_filtreAction->setChoix(choix(actions));
    m_filtreAction->setValeur(m_action ? QVariant(*m_action) : QVariant());
}

// The order of the tests is the priority: loading hides an old error, and an error hides entries
// that are still in memory.
void JournalAuditPage::afficher() {
    if (m_chargement) {
        m_liste->afficherChargement();
    } else if (m_erreur) {
        m_liste->afficherErreur(*m_erreur);
    } else if (m_entrees.isEmpty()) {
        m_liste->afficherVide(selon(QStringLiteral("Aucune action auditée pour ces filtres."),
                                    QStringLiteral("No audited action matches these filters.")));
    } else {
        QList<QWidget*> cartes;
        for (const EntreeJournalAudit& e : m_entrees) {
            cartes << carte(e);
        }
        m_liste->afficherElements(cartes);
    }
}

QWidget* JournalAuditPage::carte(const EntreeJournalAudit& e) {
    auto* carte = new ListTileCard;
    // An entry without an id takes the number 0 in its object name.
    carte->setObjectName(QStringLiteral("audit-entry-%1").arg(e.id.value_or(0)));
    carte->setGlyphe(Glyphes::Glyphe::Historique);
    carte->setTitreUneLigne(true);
    carte->setTitre(e.action.toUpper() + QStringLiteral(" · ") + e.module);
    carte->setLignesMax(3);
    carte->setSousTitre(nomOuSysteme(e.utilisateurNom) + QLatin1Char('\n') + e.description);
    // Day and time stand on two lines, such as "05/03" above "14:07". The year appears only in the
    // detail.
    auto* heure = new QLabel(e.dateHeure.toString(QStringLiteral("dd/MM")) + QLatin1Char('\n') +
                             e.dateHeure.toString(QStringLiteral("HH:mm")));
    heure->setTextFormat(Qt::PlainText);
    heure->setObjectName(QStringLiteral("audit-entry-time"));
    heure->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FormStyle::appliquerPolice(heure, 9.5);
    FormStyle::appliquerCouleurTexte(heure, QColor::fromRgb(ModuleTheme::onSurfaceVariant));
    carte->setFin(heure);
    carte->setActivable(true);
    // The entry is captured by value because `m_entrees` may be replaced while the card still
    // exists.
    connect(carte, &ListTileCard::active, this, [this, e] { ouvrirDetail(e); });
    return carte;
}

// Opens the dialogue without blocking and returns it at once. It deletes itself when closed, so a
// caller must not keep the pointer beyond that.
DetailDialog* JournalAuditPage::ouvrirDetail(const EntreeJournalAudit& e) {
    auto* dialogue =
        new DetailDialog(selon(QStringLiteral("Détail de l’action"), QStringLiteral("Action details")), this);
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    dialogue->ajouterLigne(QStringLiteral("Date et heure"),
                           e.dateHeure.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
    dialogue->ajouterLigne(QStringLiteral("Utilisateur"), nomOuSysteme(e.utilisateurNom));
    dialogue->ajouterLigne(QStringLiteral("Action"), e.action);
    dialogue->ajouterLigne(QStringLiteral("Module"), e.module);
    dialogue->ajouterLigne(QStringLiteral("Description"), e.description);
    // The optional rows depend on presence and not on value: an identifier of 0 is shown, a
    // missing one gives no row.
    if (e.entiteType) {
        dialogue->ajouterLigne(QStringLiteral("Type de donnée"), *e.entiteType);
    }
    if (e.entiteId) {
        dialogue->ajouterLigne(QStringLiteral("Identifiant"), QString::number(*e.entiteId));
    }
    if (e.anciennesValeurs) {
        dialogue->ajouterLigne(QStringLiteral("Anciennes valeurs"), json(*e.anciennesValeurs), true);
    }
    if (e.nouvellesValeurs) {
        dialogue->ajouterLigne(QStringLiteral("Nouvelles valeurs"), json(*e.nouvellesValeurs), true);
    }
    dialogue->setLibelleFermer(selon(QStringLiteral("Clôturer"), QStringLiteral("Close")));
    dialogue->open();
    return dialogue;
}

} // namespace zelvan
