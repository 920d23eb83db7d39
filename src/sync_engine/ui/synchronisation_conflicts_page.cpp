/*
 * Shows synchronisation conflicts as a list of cards and passes the user's choice for one conflict
 * to the conflict service. Loads and resolutions run through BackgroundTask; their callbacks
 * update the loaded list and the busy flag, from which the whole body is then rebuilt. A
 * resolution reloads the list whether it succeeded or failed. Cards address conflicts by their
 * index in the loaded list, so list and cards must change together. The permission guard is
 * consulted before each load and each resolution.
 */
#include "sync_engine/ui/synchronisation_conflicts_page.h"

#include "core/permissions_application.h"
#include "security/security_context_service.h"
#include "security/ui/permission_guard.h"
#include "sync_engine/conflits_synchronisation.h"
#include "ui/background_task.h"
#include "ui/feedback/circular_progress.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvan {

namespace {
using G = Glyphes::Glyphe;

// Returns a label without a parent: the caller must add it to a layout, which then gives it its
// owner.
StyledLabel* texte(const QString& nom, const QString& contenu, bool gras = false,
                   StyledLabel::Role role = StyledLabel::Role::Normal) {
    auto* l = new StyledLabel(contenu, role);
    l->setObjectName(nom);
    // Values come from another device: never read as markup.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    // Changes the weight alone; the point size is read back from the font the role gave.
    if (gras)
        l->setTaille(l->font().pointSizeF(), QFont::Bold);
    return l;
}

// An invalid date gives an empty string, which leaves a blank first line above the versions on the
// card.
QString heureLocale(const QDateTime& utc) {
    return utc.isValid() ? utc.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss.zzz")) : QString();
}

// Turns one JSON value into display text. Nested arrays and objects stay on a single line as
// compact JSON, so each field keeps its one line in texteDonnees.
QString valeurJson(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // Whole numbers print without decimals or exponent: 1234567.0 gives "1234567", where the
        // default six digits would give "1.23457e+06". Others keep up to 15 significant digits, so
        // 12.5 stays "12.5".
        return d == static_cast<double>(static_cast<qint64>(d)) ? QString::number(static_cast<qint64>(d))
                                                                : QString::number(d, 'g', 15);
    }
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("—");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    }
    return {};
}

// The side of a conflict as it is read: a pulled change shows its data, an event its payload.
QString cote(const QString& json, SyncConflictKind kind) {
    // An inbound change is an envelope: {"data":{"nom":"A"}} shows "nom : A". When "data" is
    // missing or is not an object, control falls through and the whole text is shown instead.
    if (kind == SyncConflictKind::Inbound) {
        const QJsonObject changement = QJsonDocument::fromJson(json.toUtf8()).object();
        const QJsonValue donnees = changement.value(QStringLiteral("data"));
        if (donnees.isObject())
            return SynchronisationConflictsPage::texteDonnees(
                QString::fromUtf8(QJsonDocument(donnees.toObject()).toJson(QJsonDocument::Compact)));
    }
    return SynchronisationConflictsPage::texteDonnees(json);
}
} // namespace

// Gives one "key : value" line per field: {"a":1,"b":null} becomes "a : 1" then "b : —".
// QJsonObject iterates in key order, so both sides of a conflict list their shared fields in the
// same order.
QString SynchronisationConflictsPage::texteDonnees(const QString& json) {
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    // Invalid JSON, an empty text or a top-level array comes back unchanged, so the user still
    // sees the raw content.
    if (!document.isObject())
        return json;
    const QJsonObject objet = document.object();
    QStringList lignes;
    for (auto it = objet.begin(); it != objet.end(); ++it)
        lignes << it.key() + QStringLiteral(" : ") + valeurJson(it.value());
    return lignes.join(u'\n');
}

SynchronisationConflictsPage::SynchronisationConflictsPage(ConflitsSynchronisation& conflits,
                                                           SecurityContextService& securite, QWidget* parent)
    : Page(parent), m_service(conflits) {
    setObjectName(QStringLiteral("synchronisation-conflicts-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    // The guard wraps the scaffold, and retranslate() uses the scaffold, so both are built before
    // the retranslation is connected.
    m_garde = new PermissionGuard(PermissionsApplication::parametresModifier, m_cadre, securite);
    layout->addWidget(m_garde);
    connectRetranslation();
    // Without the right the service is not asked at all.
    if (m_garde->accesAccorde())
        charger();
}

// Card texts are chosen when the widgets are built, so a language change needs the body rebuilt as
// well as the title.
void SynchronisationConflictsPage::retranslate() {
    m_cadre->setTitle(selon("Conflits de synchronisation", "Synchronization conflicts"));
    afficher();
}

void SynchronisationConflictsPage::charger() {
    if (!m_garde->accesAccorde())
        return;
    // Numbers each load so that the latest one wins: if loads 1 and 2 overlap and 1 ends last, its
    // result no longer matches the counter and is dropped.
    const int generation = ++m_generation;
    // The work captures the service and not the page, so it touches no page member. The service
    // must outlive a running task.
    ConflitsSynchronisation& service = m_service;
    BackgroundTask::lancer<QList<SyncConflict>>(
        this, [&service] { return service.conflicts(); },
        [this, generation](const QList<SyncConflict>& lus) {
            if (generation != m_generation)
                return;
            m_conflits = lus;
            afficher();
        },
        // A failed load keeps what the page showed.
        [](std::exception_ptr) {});
}

void SynchronisationConflictsPage::garderLocal(int ligne) {
    resoudre(ligne, true);
}

void SynchronisationConflictsPage::garderServeur(int ligne) {
    resoudre(ligne, false);
}

// Common path of both choices. `ligne` counts from 0 in the loaded list; a bad index, a missing
// list, a lost right or a resolution already running makes the call do nothing.
void SynchronisationConflictsPage::resoudre(int ligne, bool local) {
    if (m_resolutionEnCours || !m_conflits || ligne < 0 || ligne >= m_conflits->size() ||
        !m_garde->accesAccorde())
        return;
    // A copy, because a reload may replace the list while the task still works on this conflict.
    const SyncConflict conflit = m_conflits->at(ligne);
    // Set before the redraw, since carte() reads it to disable the buttons of each card.
    m_resolutionEnCours = true;
    afficher();
    ConflitsSynchronisation& service = m_service;
    // Runs on success and on failure. The flag falls first so the redraw enables the buttons
    // again; the explicit afficher() is needed because a failed reload redraws nothing.
    const auto fin = [this] {
        m_resolutionEnCours = false;
        charger();
        afficher();
    };
    // Settled without a confirmation; a failure leaves the list as it was, and the reload
    // shows a conflict still open (a pulled change refused again keeps its new refusal).
    BackgroundTask::lancer(
        this,
        [&service, conflit, local] {
            if (local)
                service.keepLocal(conflit);
            else
                service.keepServer(conflit);
        },
        fin, [fin](std::exception_ptr) { fin(); });
}

void SynchronisationConflictsPage::afficher() {
    // No list yet is different from an empty list: the first shows the progress circle, the second
    // the "no conflicts" message.
    if (!m_conflits) {
        auto* attente = new QWidget;
        attente->setObjectName(QStringLiteral("synchronisation-conflits-chargement"));
        auto* l = new QVBoxLayout(attente);
        l->addStretch();
        l->addWidget(new CircularProgress(40), 0, Qt::AlignHCenter);
        l->addStretch();
        m_cadre->setBody(attente);
        return;
    }
    if (m_conflits->isEmpty()) {
        auto* vide = new QWidget;
        auto* l = new QVBoxLayout(vide);
        l->addStretch();
        auto* message = texte(QStringLiteral("synchronisation-conflits-vide"),
                              selon("Aucun conflit à résoudre.", "No conflicts to resolve."), false,
                              StyledLabel::Role::Secondaire);
        message->setAlignment(Qt::AlignHCenter);
        l->addWidget(message);
        l->addStretch();
        m_cadre->setBody(vide);
        return;
    }
    auto* colonne = new CenteredScrollColumn(960);
    colonne->setObjectName(QStringLiteral("synchronisation-conflits-liste"));
    colonne->setMarges(ModuleTheme::pagePadding, ModuleTheme::pagePadding);
    QVBoxLayout* c = colonne->colonne();
    c->setSpacing(10);
    // The index goes into the object names and into the button handlers, so it must match the
    // position in m_conflits.
    for (int i = 0; i < m_conflits->size(); ++i)
        c->addWidget(carte(i, m_conflits->at(i)));
    c->addStretch();
    m_cadre->setBody(colonne);
}

// Builds one card from top to bottom: title, versions, refusal, data, buttons. An inbound conflict
// adds the refusal and has no local column.
QWidget* SynchronisationConflictsPage::carte(int ligne, const SyncConflict& conflit) {
    const bool entrant = conflit.kind() == SyncConflictKind::Inbound;
    auto* card = new Card;
    card->setObjectName(QStringLiteral("synchronisation-conflit-%1").arg(ligne));
    card->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    QVBoxLayout* v = card->contenu();
    v->setContentsMargins(18, 14, 18, 14);
    v->setSpacing(6);
    v->addWidget(texte(QStringLiteral("synchronisation-conflit-titre-%1").arg(ligne),
                       conflit.entityType + QStringLiteral(" · ") + conflit.entityId, true));
    v->addWidget(texte(QStringLiteral("synchronisation-conflit-version-%1").arg(ligne),
                       heureLocale(conflit.detectedAtUtc) + u'\n' +
                           selon("Version locale ", "Local version ") +
                           QString::number(conflit.localVersion) + selon(" · serveur ", " · server ") +
                           QString::number(conflit.serverVersion),
                       false, StyledLabel::Role::Secondaire));
    if (entrant) {
        auto* refus =
            texte(QStringLiteral("synchronisation-conflit-refus-%1").arg(ligne),
                  selon("Refusé sur cet appareil : ", "Refused on this device: ") + conflit.message());
        refus->setCouleurFixe(QColor::fromRgb(ModuleTheme::error));
        v->addWidget(refus);
    }

    // The two sides next to each other, each under its heading.
    auto* cotes = new QHBoxLayout;
    cotes->setSpacing(16);
    // Adds one column to `cotes`. The equal stretch factor of 1 shares the width evenly, and the
    // stretch at the bottom keeps a shorter side aligned to the top.
    const auto colonne = [&](const QString& nom, const QString& titre, const QString& valeurs) {
        auto* boite = new QVBoxLayout;
        boite->setSpacing(4);
        boite->addWidget(texte(nom + QStringLiteral("-titre"), titre, true));
        auto* corps = texte(nom, valeurs);
        corps->setTextInteractionFlags(Qt::TextSelectableByMouse);
        boite->addWidget(corps);
        boite->addStretch();
        cotes->addLayout(boite, 1);
    };
    if (!entrant)
        colonne(QStringLiteral("synchronisation-conflit-local-%1").arg(ligne),
                selon("Cet appareil", "This device"), cote(conflit.localData, SyncConflictKind::Push));
    colonne(QStringLiteral("synchronisation-conflit-serveur-%1").arg(ligne), selon("Serveur", "Server"),
            cote(conflit.serverData, conflit.kind()));
    v->addLayout(cotes);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    const auto bouton = [&](const QString& nom, const QString& libelle, G icone, bool local) {
        auto* b =
            new ZelvanButton(local ? ZelvanButton::Genre::Contour : ZelvanButton::Genre::Plein, libelle);
        b->setObjectName(nom);
        b->setAccessibleName(libelle);
        b->setIcone(icone);
        b->setEnabled(!m_resolutionEnCours);
        // Captures the index and the choice by value, as the click comes after this method has
        // returned.
        connect(b, &QPushButton::clicked, this, [this, ligne, local] { resoudre(ligne, local); });
        actions->addWidget(b);
    };
    // For an inbound conflict the flag reads less directly: "Retry" passes false and so calls
    // keepServer, while "Ignore" passes true and calls keepLocal. Swapping them would reverse the
    // user's choice.
    if (entrant) {
        bouton(QStringLiteral("synchronisation-conflit-reessayer-%1").arg(ligne), selon("Réessayer", "Retry"),
               G::Actualiser, false);
        bouton(QStringLiteral("synchronisation-conflit-ignorer-%1").arg(ligne), selon("Ignorer", "Ignore"),
               G::Fermer, true);
    } else {
        bouton(QStringLiteral("synchronisation-conflit-local-bouton-%1").arg(ligne),
               selon("Garder local", "Keep local"), G::Magasin, true);
        bouton(QStringLiteral("synchronisation-conflit-serveur-bouton-%1").arg(ligne),
               selon("Garder serveur", "Keep server"), G::Connexion, false);
    }
    actions->addStretch();
    v->addLayout(actions);
    return card;
}

} // namespace zelvan
