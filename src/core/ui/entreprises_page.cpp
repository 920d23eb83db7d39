/*
 * Draws one expandable card per enterprise, with a line for each of its establishments, from lists
 * held in memory. charger reads those lists in a background task and stores them, then afficher
 * rebuilds the widgets from them and from the pair published by m_contexte, so a change of pair or
 * language needs no new read. Selecting a line switches the establishment through m_contexte. The
 * forms are pushed on the Navigator and report to apresFormulaire, which reloads the context first
 * and the lists after it. m_chargement and m_erreur decide whether afficher shows a wait, an error
 * or the cards.
 */
#include "core/ui/entreprises_page.h"
#include "core/message_erreur_application_service.h"

#include "core/enterprise_context_service.h"
#include "core/entreprise_service.h"
#include "core/etablissement_service.h"
#include "core/ui/entreprise_form_page.h"
#include "core/ui/etablissement_form_page.h"
#include "ui/background_task.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/form_style.h"
#include "ui/forms/largeur_bouton.h"
#include "ui/forms/outlined_button.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/expandable_section.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/card_list_view.h"
#include "ui/lists/list_tile_card.h"
#include "ui/lists/status_chip.h"
#include "ui/navigator.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

namespace {
// Builds the icon-only edit button shared by the cards and the establishment lines. With no
// visible text, the label goes to the tooltip and to the accessible name, which screen readers
// use. It is resolved once, here, so a language change reaches it only when the cards are rebuilt.
// The button has no parent yet: the caller must place it.
QToolButton* boutonModifier(const QString& nomObjet) {
    auto* bouton = new QToolButton;
    bouton->setObjectName(nomObjet);
    bouton->setIcon(
        Glyphes::icone(Glyphes::Glyphe::Modifier, QColor::fromRgb(ModuleTheme::onSurfaceVariant)));
    bouton->setIconSize(QSize(18, 18));
    bouton->setAutoRaise(true);
    const QString texte = Page::selon(QStringLiteral("Modifier"), QStringLiteral("Edit"));
    bouton->setToolTip(texte);
    bouton->setAccessibleName(texte);
    return bouton;
}
} // namespace

EntreprisesPage::EntreprisesPage(EnterpriseContextService& contexte, EntrepriseService& entreprises,
                                 EtablissementService& etablissements, QWidget* parent)
    : Page(parent), m_contexte(contexte), m_entreprises(entreprises), m_etablissements(etablissements) {
    setObjectName(QStringLiteral("entreprises-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    layout->addWidget(m_cadre);
    m_liste = new CardListView;
    m_liste->setObjectName(QStringLiteral("entreprises-list"));
    m_cadre->setBody(m_liste);
    m_ajouter = new QPushButton;
    m_ajouter->setIcon(Glyphes::icone(Glyphes::Glyphe::Plus, Qt::white));
    m_cadre->setFloatingActionButton(m_ajouter);
    m_ajouter->setFixedSize(140, 52);
    connect(m_ajouter, &QPushButton::clicked, this, [this] { editerEntreprise(std::nullopt); });
    // The lines follow the published pair, also when another screen changes it.
    connect(
        &m_contexte.contexte(), &EnterpriseContextNotifier::changed, this, [this] { afficher(); },
        Qt::QueuedConnection);
    // retranslate writes to m_cadre and m_ajouter, so this comes after both have been created.
    connectRetranslation();
    charger();
}

EntreprisesPage::~EntreprisesPage() = default;

void EntreprisesPage::retranslate() {
    m_cadre->setTitle(selon(QStringLiteral("Entreprises et établissements"),
                            QStringLiteral("Companies and establishments")));
    const QString texte = selon(QStringLiteral("Entreprise"), QStringLiteral("Company"));
    m_ajouter->setText(texte);
    m_ajouter->setAccessibleName(texte);
    // The cards hold texts already resolved in one language, so they are rebuilt to change it.
    // During the first read there are no cards yet, and the success or error callback will call
    // afficher.
    if (!m_chargement) {
        afficher();
    }
}

// Reads the enterprises and their establishments, then replaces both stored lists at once.
// m_chargement is not raised again here, so a reload leaves the current cards in place until the
// new result arrives.
void EntreprisesPage::charger() {
    // Carries both lists in one result, so the page never pairs new enterprises with old
    // establishments.
    struct Lecture {
        QList<Entreprise> entreprises;
        QHash<qint64, QList<Etablissement>> parEntreprise;
    };
    BackgroundTask::lancer<Lecture>(
        this,
        [&entreprises = m_entreprises, &etablissements = m_etablissements] {
            Lecture lecture;
            lecture.entreprises = entreprises.recupererEntreprises();
            for (const Entreprise& e : lecture.entreprises) {
                // An enterprise without an id has no key to store under. It gets no entry, and
                // carteEntreprise gives it an empty list. An exception from one of these calls
                // ends the whole read, so no partial result is stored.
                if (e.id) {
                    lecture.parEntreprise.insert(*e.id, etablissements.recupererEtablissements(*e.id));
                }
            }
            return lecture;
        },
        [this](const Lecture& lecture) {
            m_liste_entreprises = lecture.entreprises;
            m_parEntreprise = lecture.parEntreprise;
            // Without this reset, an error from an earlier read would keep hiding the lists just
            // received, since afficher tests m_erreur before it draws cards.
            m_erreur.reset();
            m_chargement = false;
            afficher();
        },
        [this](std::exception_ptr erreur) {
            m_erreur = selon(QStringLiteral("Impossible de charger les entreprises : "),
                             QStringLiteral("Unable to load companies: ")) +
                       BackgroundTask::message(erreur);
            m_chargement = false;
            afficher();
        });
}

// Shows one of three states, tested in this order: loading, error, cards. The context notifier
// reaches it through a queued connection, so the cards are not replaced in the middle of the call
// that emitted the change.
void EntreprisesPage::afficher() {
    if (m_chargement) {
        m_liste->afficherChargement();
        return;
    }
    if (m_erreur) {
        m_liste->afficherErreur(*m_erreur);
        return;
    }
    // The cards are new widgets at each call, so a section the user opened or closed by hand
    // returns to the state carteEntreprise gives it.
    QList<QWidget*> cartes;
    for (const Entreprise& e : m_liste_entreprises) {
        cartes << carteEntreprise(e);
    }
    m_liste->afficherElements(cartes);
}

// Builds the card of one enterprise from the stored lists and the pair published at this moment.
// It keeps no link to that pair: a later change shows only through another afficher.
QWidget* EntreprisesPage::carteEntreprise(const Entreprise& e) {
    const std::optional<EnterpriseContext> publie = m_contexte.contexte().value();
    // True only when a pair is published and its enterprise id equals this one: with enterprise 3
    // published, the card with id 3 is active and a card without an id is not. The result picks
    // the glyph, adds the chip and opens the section.
    const bool active = publie && e.id && publie->entrepriseId() == *e.id;
    const QList<Etablissement> etablissements = e.id ? m_parEntreprise.value(*e.id) : QList<Etablissement>{};

    auto* section = new ExpandableSection;
    section->setObjectName(QStringLiteral("entreprise-%1").arg(e.id.value_or(0)));
    auto* glyphe =
        new GlyphView(active ? Glyphes::Glyphe::Entreprise : Glyphes::Glyphe::EntrepriseContour, 24);
    glyphe->setCouleur(QColor::fromRgb(ModuleTheme::primary));
    section->setDebut(glyphe);
    section->setTitre(e.nomAffiche());
    if (active) {
        // This word serves both languages, as the French adjective agrees with the feminine
        // "entreprise". The establishment chip needs two forms, "Actif" and "Active".
        auto* chip = new StatusChip(QStringLiteral("Active"));
        chip->setObjectName(QStringLiteral("entreprise-active-chip"));
        section->ajouterAction(chip);
    }
    auto* modifier = boutonModifier(QStringLiteral("entreprise-edit"));
    // The lambda holds its own copy of e, because the reference points into m_liste_entreprises,
    // which a reload replaces.
    connect(modifier, &QToolButton::clicked, this, [this, e] { editerEntreprise(e); });
    section->ajouterAction(modifier);
    // Zero and one have their own wording and other counts take the plural. Three establishments
    // in an inactive enterprise give "3 établissements · Inactive" in French.
    const qsizetype n = etablissements.size();
    QString sousTitre =
        n == 0   ? selon(QStringLiteral("Aucun établissement"), QStringLiteral("No establishments"))
        : n == 1 ? selon(QStringLiteral("1 établissement"), QStringLiteral("1 establishment"))
                 : QString::number(n) +
                       selon(QStringLiteral(" établissements"), QStringLiteral(" establishments"));
    if (!e.actif) {
        sousTitre += QStringLiteral(" · Inactive");
    }
    section->setSousTitre(sousTitre);
    for (const Etablissement& et : etablissements) {
        section->contenuSection()->addWidget(ligneEtablissement(et));
    }
    auto* ajouter =
        new ZelvanButton(ZelvanButton::Genre::Texte, selon(QStringLiteral("Ajouter un établissement"),
                                                           QStringLiteral("Add establishment")));
    ajouter->setObjectName(QStringLiteral("entreprise-add-establishment"));
    // An inactive enterprise keeps its edit button but cannot receive a new establishment from
    // here.
    ajouter->setEnabled(e.actif);
    elargirPourLibelle(ajouter);
    connect(ajouter, &QPushButton::clicked, this, [this, e] { editerEtablissement(e, std::nullopt); });
    section->contenuSection()->addWidget(ajouter, 0, Qt::AlignLeft);
    // Only the card of the published enterprise starts open.
    section->setOuvert(active);
    return section;
}

QWidget* EntreprisesPage::ligneEtablissement(const Etablissement& et) {
    const std::optional<EnterpriseContext> publie = m_contexte.contexte().value();
    // Compares the establishment id alone, not the enterprise id. An establishment without an id
    // never matches, even when a pair is published.
    const bool publieIci = publie && et.id && publie->etablissementId() == *et.id;
    auto* ligne = new QWidget;
    ligne->setObjectName(QStringLiteral("etablissement-%1").arg(et.id.value_or(0)));
    auto* h = new QHBoxLayout(ligne);
    h->setContentsMargins(6, 6, 0, 6);
    h->setSpacing(12);
    auto* glyphe = new GlyphView(et.principal ? Glyphes::Glyphe::Etoile : Glyphes::Glyphe::Boutique, 22);
    glyphe->setCouleur(publieIci ? QColor::fromRgb(ModuleTheme::primary)
                                 : QColor::fromRgb(ModuleTheme::hint));
    h->addWidget(glyphe);
    auto* textes = new QVBoxLayout;
    textes->setSpacing(1);
    auto* titre = new QLabel(et.nom);
    // QLabel guesses the format by default and could read a name with angle brackets as rich text.
    // Plain text shows it as typed.
    titre->setTextFormat(Qt::PlainText);
    FormStyle::appliquerPolice(titre, 11.5, QFont::Medium);
    QString sous = et.code;
    if (!et.actif) {
        sous += QStringLiteral(" · ") + selon(QStringLiteral("Inactif"), QStringLiteral("Inactive"));
    }
    auto* sousTitre = new QLabel(sous);
    sousTitre->setTextFormat(Qt::PlainText);
    sousTitre->setObjectName(QStringLiteral("etablissement-subtitle"));
    FormStyle::appliquerPolice(sousTitre, 10);
    FormStyle::appliquerCouleurTexte(sousTitre, QColor::fromRgb(ModuleTheme::onSurfaceVariant));
    textes->addWidget(titre);
    textes->addWidget(sousTitre);
    h->addLayout(textes, 1);
    // Three cases: the published establishment gets the chip, another active one gets the select
    // button, and an inactive one that is not published gets neither.
    if (publieIci) {
        auto* chip = new StatusChip(selon(QStringLiteral("Actif"), QStringLiteral("Active")));
        chip->setObjectName(QStringLiteral("etablissement-active-chip"));
        h->addWidget(chip);
    } else if (et.actif) {
        auto* choisir = new OutlinedButton(selon(QStringLiteral("Sélectionner"), QStringLiteral("Select")));
        choisir->setObjectName(QStringLiteral("etablissement-select"));
        elargirPourLibelle(choisir);
        connect(choisir, &QPushButton::clicked, this, [this, et] { selectionner(et); });
        h->addWidget(choisir);
    }
    auto* modifier = boutonModifier(QStringLiteral("etablissement-edit"));
    const qint64 entrepriseId = et.entrepriseId;
    // The form needs the whole enterprise, but the line knows only its id, so the enterprise is
    // looked up at click time in the list then stored. An entry without an id compares unequal,
    // and with no match the click does nothing.
    connect(modifier, &QToolButton::clicked, this, [this, et, entrepriseId] {
        for (const Entreprise& e : m_liste_entreprises) {
            if (e.id == entrepriseId) {
                editerEtablissement(e, et);
                return;
            }
        }
    });
    h->addWidget(modifier);
    return ligne;
}

// Asks the context to switch in a background task, which gets the id by value; an establishment
// without an id is passed as 0. Success shows a message and redraws the marks from the published
// pair, without reading the lists again. Failure shows only the message and leaves the cards as
// they are.
void EntreprisesPage::selectionner(const Etablissement& et) {
    BackgroundTask::lancer(
        this, [&contexte = m_contexte, id = et.id.value_or(0)] { contexte.changerEtablissement(id); },
        [this, nom = et.nom] {
            MessageBar::show(
                this,
                nom + selon(QStringLiteral(" est maintenant actif."), QStringLiteral(" is now active.")),
                MessageBar::Kind::Success);
            afficher();
        },
        [this](std::exception_ptr erreur) { MessageBar::showFailure(this, {}, erreur); });
}

// Receives what a form was closed with. Anything that does not convert to true, such as an empty
// QVariant, means nothing was saved and no reload is needed. Otherwise charger waits for the
// context to finish, so the cards are drawn against the refreshed pair.
void EntreprisesPage::apresFormulaire(const QVariant& resultat) {
    if (!resultat.toBool()) {
        return;
    }
    BackgroundTask::lancer(
        // Publishes an edit of the active pair, or the pair a deactivation moved to.
        this, [&contexte = m_contexte] { contexte.charger(); }, [this] { charger(); },
        [this](std::exception_ptr erreur) { MessageBar::showFailure(this, {}, erreur); });
}

// Opens the form for a new enterprise when given nullopt, as the add button does, or for the one
// passed. Without a Navigator above the page nothing happens.
void EntreprisesPage::editerEntreprise(const std::optional<Entreprise>& entreprise) {
    if (Navigator* navigateur = Navigator::of(this)) {
        // The result callback belongs to the pushed form and may run after this page has been
        // deleted. QPointer then reads as null and the result is dropped, where a captured this
        // would dangle.
        QPointer<EntreprisesPage> pageVivante(this);
        navigateur->push(new EntrepriseFormPage(m_entreprises, entreprise), [pageVivante](const QVariant& r) {
            if (pageVivante) {
                pageVivante->apresFormulaire(r);
            }
        });
    }
}

// The enterprise is required even for an existing establishment, since the form shows its name and
// writes its id into the record. The result follows the same guarded path as in editerEntreprise.
void EntreprisesPage::editerEtablissement(const Entreprise& entreprise,
                                          const std::optional<Etablissement>& etablissement) {
    if (Navigator* navigateur = Navigator::of(this)) {
        QPointer<EntreprisesPage> pageVivante(this);
        navigateur->push(new EtablissementFormPage(m_etablissements, entreprise, etablissement),
                         [pageVivante](const QVariant& r) {
                             if (pageVivante) {
                                 pageVivante->apresFormulaire(r);
                             }
                         });
    }
}

} // namespace zelvan
