/*
 * Shows the assistant's chat and keeps it in step with the worker that computes answers and
 * alerts. The page's state (messages, insights, waiting flags) is the source, and the widgets are
 * drawn from it: a full rebuild lays out the whole column, while smaller updates touch one bubble
 * or the alerts card when no rebuild is pending. Questions and analyses run on shared service
 * objects and come back through callbacks that compare the session they started in with the
 * current one. State has to be changed before the matching update is called, because the updates
 * read it.
 */
#include "assistant/ui/zelvan_ia_page.h"

#include "assistant/assistant_zelvan_proactive_service.h"
#include "assistant/services_assistant.h"
#include "security/auth_session_notifier.h"
#include "security/services_securite.h"
#include "ui/background_task.h"
#include "ui/feedback/circular_progress.h"
#include "ui/feedback/linear_progress_bar.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/expandable_section.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/navigator.h"
#include "ui/theme/couleurs_pages.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styles_pages.h"
#include "ui/vol_unique.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

namespace {

using G = Glyphes::Glyphe;

// One question of the assistant in flight across the program.
const VolUnique& volQuestion() {
    // A function-local static, so two pages that ask at the same time compete for the same flight
    // and show the same refusal message.
    static const VolUnique vol{QStringLiteral("assistant.question"),
                               QString::fromUtf8("Une analyse est déjà en cours."),
                               QStringLiteral("An analysis is already in progress.")};
    return vol;
}

// The label is returned without a parent; the layout it is added to gives it one. The text also
// serves as the accessible name.
QLabel* libelleTexte(const QString& texte, const QString& style) {
    auto* l = new QLabel(texte);
    // What the assistant reads from the data (a customer's, a product's name) stays text.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setStyleSheet(style);
    l->setAccessibleName(texte);
    return l;
}

// Info leaves the switch and takes the neutral colour at the end, as would a value with no case of
// its own. Without a default label, a compiler can warn when a new severity is not handled.
QColor couleurSeverite(AssistantZelvanInsightSeverity s) {
    switch (s) {
    case AssistantZelvanInsightSeverity::urgent:
        return CouleursPages::couleur(CouleursPages::rougeAlerte);
    case AssistantZelvanInsightSeverity::attention:
        return CouleursPages::couleur(CouleursPages::orangeAlerte);
    case AssistantZelvanInsightSeverity::info:
        break;
    }
    return CouleursPages::couleur(CouleursPages::bleuNeutre);
}

} // namespace

// The frame, the scrolled list and the input are built once here and kept. The content of the list
// is not: reconstruire() makes it, and makes it again when the language or the session changes.
ZelvanIaPage::ZelvanIaPage(PageServices& services, Ouvertures ouvertures, QWidget* parent)
    : Page(parent), m_services(services), m_ouvertures(std::move(ouvertures)),
      m_service(services.assistant.nouvelleConversation()),
      m_proactif(services.assistant.nouveauxInsights()) {
    setObjectName(QStringLiteral("zelvan-ia-page"));
    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_effacer =
        m_cadre->addAction(QStringLiteral("zelvan-ia-clear"), Glyphes::icone(G::Balai, Qt::white),
                           QStringLiteral("Effacer la conversation"), [this] { effacerConversation(); });

    auto* corps = new QWidget;
    auto* pile = new QVBoxLayout(corps);
    pile->setContentsMargins(0, 0, 0, 0);
    pile->setSpacing(0);
    m_defilement = new QScrollArea;
    m_defilement->setObjectName(QStringLiteral("zelvan-ia-conversation"));
    m_defilement->setWidgetResizable(true);
    m_defilement->setFrameShape(QFrame::NoFrame);
    m_defilement->setStyleSheet(StylesPages::defilementTransparent());
    auto* interieur = new QWidget;
    m_colonne = new QVBoxLayout(interieur);
    m_colonne->setContentsMargins(16, 16, 16, 16);
    m_colonne->setSpacing(12);
    m_defilement->setWidget(interieur);
    // The range changes once new bubbles have been laid out, which is later than the call that
    // added them. Outside the short period opened by defilerEnBas() the position is left alone, so
    // a user reading older messages is not pulled down.
    connect(m_defilement->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        if (m_suivreFin)
            m_defilement->verticalScrollBar()->setValue(maximum);
    });
    pile->addWidget(m_defilement, 1);

    // The input stays below the list.
    auto* saisie = new QWidget;
    saisie->setObjectName(QStringLiteral("zelvan-ia-input-zone"));
    auto* ligne = new ::QHBoxLayout(saisie);
    ligne->setContentsMargins(16, 8, 16, 12);
    m_champ = new QLineEdit;
    m_champ->setObjectName(QStringLiteral("zelvan-ia-input"));
    m_champ->setMinimumHeight(40);
    connect(m_champ, &QLineEdit::returnPressed, this, [this] { envoyer(); });
    m_envoyer = new ZelvanButton(ZelvanButton::Genre::Plein);
    m_envoyer->setObjectName(QStringLiteral("zelvan-ia-send"));
    m_envoyer->setIcone(G::FlecheSortie);
    connect(m_envoyer, &QAbstractButton::clicked, this, [this] { envoyer(); });
    ligne->addWidget(m_champ, 1);
    ligne->addWidget(m_envoyer);
    pile->addWidget(saisie);
    m_cadre->setBody(corps);
    racine->addWidget(m_cadre);

    // Connected with the page as context, so Qt drops the connection when the page is destroyed.
    connect(&m_services.securite.session(), &AuthSessionNotifier::changed, this,
            [this] { sessionChangee(); });
    // The greeting is stored before the translation hook is connected and before the first layout,
    // which draws its bubbles from m_messages.
    reinitialiserConversation();
    connectRetranslation();
    // Called without a refresh: m_chargementAlertes already starts as true, so the first layout
    // shows the progress bar until this analysis comes back.
    chargerConseils();
}

ZelvanIaPage::~ZelvanIaPage() = default;

// The French text is the key and is compared exactly, typographic apostrophes included. In
// English, "Produits en rupture" gives "Out-of-stock products"; a suggestion absent from the table
// is shown as it is, in French. Only the label is translated: the button still sends the original
// text.
QString ZelvanIaPage::libelleSuggestion(const QString& s) {
    if (francais())
        return s;
    static const QList<QPair<QString, QString>> traductions{
        {QString::fromUtf8("Ventes aujourd’hui"), QString::fromUtf8("Today’s sales")},
        {QStringLiteral("Produits en rupture"), QStringLiteral("Out-of-stock products")},
        {QString::fromUtf8("Créances clients"), QStringLiteral("Customer receivables")},
        {QString::fromUtf8("Bénéfice du mois"), QString::fromUtf8("This month’s profit")},
        {QStringLiteral("Meilleurs produits"), QStringLiteral("Best-selling products")}};
    for (const auto& [fr, en] : traductions) {
        if (fr == s)
            return en;
    }
    return s;
}

// The words are the same in both languages, so nothing here depends on the current one.
QString ZelvanIaPage::libelleSeverite(AssistantZelvanInsightSeverity s) {
    switch (s) {
    case AssistantZelvanInsightSeverity::urgent:
        return QStringLiteral("URGENT");
    case AssistantZelvanInsightSeverity::attention:
        return QStringLiteral("ATTENTION");
    case AssistantZelvanInsightSeverity::info:
        break;
    }
    return QStringLiteral("INFO");
}

namespace {

// Both versions are kept as constants because retranslate() recognises the greeting by comparing
// its text with them. A copy of the text written elsewhere would stop matching after an edit here.
const char kBienvenueFr[] = "Bonjour 👋\nJe suis Assistant ZelVan.\nJe peux analyser vos ventes, stocks, "
                            "créances, achats et autres données de gestion.";
const char kBienvenueEn[] =
    "Hello 👋\nI’m Assistant ZelVan.\nI can analyze your sales, inventory, receivables, "
    "purchases, and other business data.";

} // namespace

// The frame and the input are relabelled in place. The labels of the column are not kept in
// members, so they change language by being built again.
void ZelvanIaPage::retranslate() {
    m_cadre->setTitle(QStringLiteral("Assistant ZelVan"));
    m_effacer->setToolTip(selon("Effacer la conversation", "Clear conversation"));
    m_effacer->setAccessibleName(m_effacer->toolTip());
    m_champ->setPlaceholderText(selon("Posez votre question…", "Ask your question…"));
    m_champ->setAccessibleName(m_champ->placeholderText());
    m_envoyer->setToolTip(selon("Envoyer", "Send"));
    m_envoyer->setAccessibleName(m_envoyer->toolTip());
    // The greeting follows the language; what was asked and answered stays as it was said.
    if (!m_messages.isEmpty()) {
        // The stored greeting is still in the language it was written in, so it is compared with
        // both versions before being replaced. The rebuild below then draws the new text.
        QString& premier = m_messages.first().texte;
        if (premier == QString::fromUtf8(kBienvenueFr) || premier == QString::fromUtf8(kBienvenueEn))
            premier = selon(kBienvenueFr, kBienvenueEn);
    }
    // The first column is laid out a turn of the event loop after the page, so that the page
    // (its frame and its input) shows at once; a change of language lays it out again at once.
    if (m_contenu)
        reconstruire();
    else
        planifierReconstruction();
}

// Several requests in one turn give a single rebuild: the first sets the flag and starts the
// timer, the others return at once. While the flag is set, colonnePrete() is false and callers
// change only the state, which the rebuild will read.
void ZelvanIaPage::planifierReconstruction() {
    if (m_reconstructionPrevue)
        return;
    m_reconstructionPrevue = true;
    // The flag is tested again when the timer fires, because a direct call to reconstruire() in
    // between has already done the work and cleared it. With the page as context, the timer does
    // nothing once the page is gone.
    QTimer::singleShot(0, this, [this] {
        if (!m_reconstructionPrevue)
            return;
        reconstruire();
    });
}

// m_liste is null until the first layout. When this is false, skipping a widget update loses
// nothing, since the coming rebuild draws the messages, the alerts and the waiting bubble from the
// members.
bool ZelvanIaPage::colonnePrete() const {
    return m_liste && !m_reconstructionPrevue;
}

// Changes the engine and the message list only; a caller whose column is already on screen must
// rebuild it afterwards. The context is left alone on a session change, where the engine has just
// been replaced by a new one.
void ZelvanIaPage::reinitialiserConversation(bool oublierContexte) {
    if (oublierContexte)
        m_service->reinitialiserContexteConversationnel();
    m_messages.clear();
    ZelvanIaMessage bienvenue;
    bienvenue.texte = selon(kBienvenueFr, kBienvenueEn);
    m_messages << bienvenue;
}

void ZelvanIaPage::sessionChangee() {
    // What is still under way was asked for the previous user: its answer and its alerts are
    // dropped when they come back. A question in flight keeps the engine it runs on; the new
    // user starts a conversation on an engine of their own, and that question's flight still
    // refuses a new one until it ends. The insights forget their list on the worker, after
    // any analysis under way (`chargerConseils(true)`).
    ++m_session;
    // Replacing the pointer releases only the page's share: a task still running captured its own
    // copy, and the old engine lives until that task lets go of it.
    m_service = m_services.assistant.nouvelleConversation();
    // Has to be cleared here, because the callback of a question from the old session returns
    // before it would clear the flag, and the input would stay disabled.
    m_enAnalyse = false;
    reinitialiserConversation(false);
    // Emptied before the rebuild, so that the previous user's alerts are not drawn again. The full
    // list is also folded back to its first five entries.
    m_insights.clear();
    m_toutesLesAlertes = false;
    reconstruire();
    // Comes after the rebuild, so the alerts card exists and can be swapped for its loading state
    // in the same turn.
    chargerConseils(true);
}

// Refused while a question runs, since the worker is using the engine whose context would be
// reset. The button is disabled then too, but the method is public and can be called without it.
void ZelvanIaPage::effacerConversation() {
    if (m_enAnalyse)
        return;
    reinitialiserConversation();
    reconstruire();
    defilerEnBas();
}

// Starts the question on the worker first, and changes the conversation only once the launch is
// accepted. The callbacks then add the answer, or the failure text, and reopen the input.
bool ZelvanIaPage::envoyer(const std::optional<QString>& question) {
    const QString texte = (question ? *question : m_champ->text()).trimmed();
    if (texte.isEmpty() || m_enAnalyse)
        return false;
    // The task works on this copy, not on m_service, which a session change may replace while the
    // question runs.
    const std::shared_ptr<ZelvanIaService> service = m_service;
    const quint64 session = m_session;
    // The engine answers every question; a failure outside its guarded answers still ends
    // the analysis with its failure text.
    const bool lance = BackgroundTask::lancerUnique<AssistantZelvanResponse>(
        volQuestion(), this, [service, texte] { return service->analyserQuestion(texte); },
        [this, session](const AssistantZelvanResponse& r) {
            // A question asked in session 3 that ends in session 4 stops here. It must not touch
            // m_enAnalyse either, which by then describes the new user's own question.
            if (session != m_session)
                return;
            // Stored before ajouterReponse(), which draws the last message of the list and reads
            // m_enAnalyse to reopen the input.
            m_messages << ZelvanIaMessage{r.texte, false, r.cible, r.libelleCible, r.preparation};
            m_enAnalyse = false;
            ajouterReponse();
        },
        [this, session](std::exception_ptr) {
            if (session != m_session)
                return;
            m_messages << ZelvanIaMessage{ZelvanIaService::texteEchec(), false, {}, {}, {}};
            m_enAnalyse = false;
            ajouterReponse();
        });
    // A refusal can come even though m_enAnalyse is false: another page, or the previous session,
    // may hold the flight. The field is cleared further down, so a refused text stays there to be
    // sent again.
    if (!lance) {
        MessageBar::show(this, volQuestion().message());
        return false;
    }
    m_champ->clear();
    m_champ->clearFocus();
    // These lines count on the callbacks running after this method has returned: one run during
    // the launch would put the answer before its question and leave m_enAnalyse true.
    m_messages << ZelvanIaMessage{texte, true, {}, {}, {}};
    m_enAnalyse = true;
    // Before the first layout the column is made with the question and the waiting bubble.
    if (colonnePrete()) {
        ajouterBulle(construireBulle(m_messages.last()));
        // Removing a possible earlier waiting bubble first keeps a single one, placed after the
        // question just added.
        retirerBulleChargement();
        m_chargement = construireBulleChargement();
        ajouterBulle(m_chargement);
    }
    actualiserSaisie();
    defilerEnBas();
    return true;
}

// Expects the message to be in the list and m_enAnalyse to be false already. If a rebuild is
// pending, that rebuild draws the answer and leaves the waiting bubble out.
void ZelvanIaPage::ajouterReponse() {
    if (colonnePrete()) {
        retirerBulleChargement();
        ajouterBulle(construireBulle(m_messages.last()));
    }
    actualiserSaisie();
    defilerEnBas();
}

void ZelvanIaPage::chargerConseils(bool actualiser) {
    // Only a refresh switches the card to its progress bar. The flag must change before the card
    // is rebuilt, because construireAlertes() reads it.
    if (actualiser) {
        m_chargementAlertes = true;
        actualiserAlertes();
    }
    const std::shared_ptr<AssistantZelvanProactiveService> proactif = m_proactif;
    const quint64 session = m_session;
    // The list is forgotten here, on the worker, once the analysis before it has ended: the UI
    // thread never clears what an analysis may be using. Tasks run in order, so the list the
    // new session sees is read after the forgetting.
    const bool oublier = session != m_sessionAnalysee;
    // Recorded at launch, not on return, so the list is forgotten once per change. With m_session
    // at 1 and this field at 0, the first request invalidates; the next one compares 1 with 1 and
    // does not.
    m_sessionAnalysee = session;
    BackgroundTask::lancer<QList<AssistantZelvanInsight>>(
        this,
        [proactif, actualiser, oublier] {
            if (oublier)
                proactif->invalidate();
            return proactif->analyser(true, actualiser);
        },
        [this, session](const QList<AssistantZelvanInsight>& insights) {
            // Leaving the loading flag as it is suits a dropped result: the session change has
            // asked for an analysis of its own, and that one ends the loading state.
            if (session != m_session)
                return;
            m_insights = insights;
            m_chargementAlertes = false;
            actualiserAlertes();
        },
        [this, session](std::exception_ptr) {
            if (session != m_session)
                return;
            m_insights.clear();
            m_chargementAlertes = false;
            actualiserAlertes();
        });
}

// The right is checked on each click with the current engine, before a page is made, so a button
// drawn earlier does not open what the user may no longer see.
void ZelvanIaPage::ouvrirCible(
    const QString& cible, const std::optional<AssistantZelvanPreparationReapprovisionnement>& preparation) {
    if (!m_service->peutNaviguerVers(cible)) {
        MessageBar::show(this, ZelvanIaService::texteRefus(), MessageBar::Kind::Error);
        return;
    }
    // Stays null when the matching maker is not set or has nothing to offer; the click then has no
    // effect.
    QWidget* page = nullptr;
    // The supplier order needs the proposal that came with the answer. Without it, the general
    // page maker is not tried for this target.
    if (cible == QLatin1String("preparation_commande_fournisseur")) {
        if (preparation && m_ouvertures.commande)
            page = m_ouvertures.commande(*preparation);
    } else if (m_ouvertures.page) {
        page = m_ouvertures.page(cible);
    }
    Navigator* navigateur = Navigator::of(this);
    if (!page)
        return;
    // The page has just been made and nobody else has taken it, so without a navigator to receive
    // it, it is deleted here.
    if (!navigateur) {
        delete page;
        return;
    }
    navigateur->push(page);
}

void ZelvanIaPage::defilerEnBas() {
    // The new bubbles are laid out later: the list follows its end while its range grows,
    // for a moment.
    m_suivreFin = true;
    // Reaches the end of what is laid out now; the rangeChanged handler covers what the layout
    // adds during the next 300 ms.
    m_defilement->verticalScrollBar()->setValue(m_defilement->verticalScrollBar()->maximum());
    QTimer::singleShot(300, this, [this] { m_suivreFin = false; });
}

// Derives every control's state from m_enAnalyse, so it must be called after the flag changes.
// Clearing is blocked along with sending, as both use the engine.
void ZelvanIaPage::actualiserSaisie() {
    m_effacer->setEnabled(!m_enAnalyse);
    m_champ->setEnabled(!m_enAnalyse);
    m_envoyer->setEnabled(!m_enAnalyse);
    // The buttons are found by their object name, which must stay the one given in
    // construireSuggestions(). Before the first layout there is no block to search.
    if (m_suggestions) {
        for (auto* puce : m_suggestions->findChildren<ZelvanButton*>(QStringLiteral("zelvan-ia-chip")))
            puce->setEnabled(!m_enAnalyse);
    }
}

// Swaps the card alone, which keeps the bubbles and their laid-out positions. If the card does not
// exist yet or a rebuild is pending, the new state is left for that rebuild to draw.
void ZelvanIaPage::actualiserAlertes() {
    if (!m_alertes || !colonnePrete()) {
        planifierReconstruction();
        return;
    }
    QWidget* nouvelles = construireAlertes();
    // replaceWidget() hands back the layout item of the old card, which the caller must delete;
    // the card itself is not deleted with it.
    delete m_liste->replaceWidget(m_alertes, nouvelles);
    // The old card may hold the very button whose click led here, such as refresh or view all, so
    // it is only hidden now and destroyed from the event loop.
    m_alertes->hide();
    m_alertes->deleteLater();
    m_alertes = nouvelles;
}

// With the two introduction labels, the alerts, the suggestions, the greeting and the stretch, the
// layout counts 6 items and the bubble goes in at index 5. The list must have been laid out first.
void ZelvanIaPage::ajouterBulle(QWidget* bulle) {
    // The stretch that keeps the list at the top stays last.
    m_liste->insertWidget(m_liste->count() - 1, bulle);
}

// Can be called when there is no waiting bubble. Resetting the pointer matters, because the widget
// is destroyed later and a second call would otherwise use it again.
void ZelvanIaPage::retirerBulleChargement() {
    if (!m_chargement)
        return;
    m_liste->removeWidget(m_chargement);
    m_chargement->hide();
    m_chargement->deleteLater();
    m_chargement = nullptr;
}

// Draws the whole column again from the members. The previous column takes its cards and bubbles
// with it, so m_liste, m_alertes, m_suggestions and m_chargement are each given a new value below.
void ZelvanIaPage::reconstruire() {
    // Cleared first: a timer still waiting then finds nothing to do, and the column counts as
    // ready from here on.
    m_reconstructionPrevue = false;
    if (m_contenu) {
        m_colonne->removeWidget(m_contenu);
        m_contenu->deleteLater();
    }
    m_contenu = new QWidget;
    auto* c = new QVBoxLayout(m_contenu);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(12);
    const QColor texteCorps = QColor::fromRgb(ModuleTheme::onSurface);
    const QColor texteDiscret = QColor::fromRgb(ModuleTheme::onSurfaceVariant);
    auto* intro =
        libelleTexte(selon("Posez une question sur votre activité.", "Ask a question about your business."),
                     StylesPages::texte(16, 600, texteCorps));
    intro->setObjectName(QStringLiteral("zelvan-ia-intro"));
    c->addWidget(intro);
    c->addWidget(libelleTexte(selon("Mode local — aucune donnée envoyée sur Internet.",
                                    "Local mode — no data is sent over the Internet."),
                              StylesPages::texte(12, 0, texteDiscret)));
    m_liste = c;
    m_alertes = construireAlertes();
    c->addWidget(m_alertes);
    m_suggestions = construireSuggestions();
    c->addWidget(m_suggestions);
    for (const ZelvanIaMessage& m : m_messages)
        c->addWidget(construireBulle(m));
    // The waiting bubble is not a message, so it is restored from the flag. Null is assigned
    // otherwise, which drops the pointer into the old column.
    m_chargement = m_enAnalyse ? construireBulleChargement() : nullptr;
    if (m_chargement)
        c->addWidget(m_chargement);
    // ajouterBulle() inserts just before this stretch, so it has to remain the last item of the
    // list.
    c->addStretch(1);
    m_colonne->addWidget(m_contenu);
    // Styled in this turn, under the page's style sheets; the layout shows it in the next one.
    // Styling and showing the whole column in one turn held the window for more than a frame.
    m_contenu->ensurePolished();
    actualiserSaisie();
}

// Draws one of three states: loading, nothing to report, or the list. Loading is tested first, so
// during a refresh the bar replaces the previous alerts. The header with its refresh button is
// common to the three.
QWidget* ZelvanIaPage::construireAlertes() {
    auto* carte = new Card;
    carte->setObjectName(QStringLiteral("zelvan-ia-alerts"));
    auto* l = carte->contenu();
    auto* entete = new ::QHBoxLayout;
    auto* icone = new QLabel;
    icone->setPixmap(
        Glyphes::icone(G::Alerte, CouleursPages::couleur(CouleursPages::orangeAlerte)).pixmap(22, 22));
    entete->addWidget(icone);
    auto* titre = libelleTexte(selon("À surveiller", "Things to watch"),
                               StylesPages::texte(15, 700, QColor::fromRgb(ModuleTheme::onSurface)));
    entete->addWidget(titre, 1);
    auto* actualiser = new QToolButton;
    actualiser->setObjectName(QStringLiteral("zelvan-ia-alerts-refresh"));
    actualiser->setIcon(Glyphes::icone(G::Actualiser, QColor::fromRgb(ModuleTheme::primary)));
    actualiser->setToolTip(selon("Actualiser l’analyse", "Refresh analysis"));
    actualiser->setAccessibleName(actualiser->toolTip());
    actualiser->setAutoRaise(true);
    // Disabled during a load, so that repeated clicks do not queue further analyses. The card is
    // built again when the load ends, which enables the button.
    actualiser->setEnabled(!m_chargementAlertes);
    connect(actualiser, &QToolButton::clicked, this, [this] { chargerConseils(true); });
    entete->addWidget(actualiser);
    l->addLayout(entete);
    if (m_chargementAlertes) {
        auto* barre = new LinearProgressBar;
        barre->setObjectName(QStringLiteral("zelvan-ia-alerts-loading"));
        l->addWidget(barre);
        return carte;
    }
    if (m_insights.isEmpty()) {
        auto* vide = libelleTexte(
            selon("Tout semble normal pour le moment. Vous pouvez me demander un résumé de votre activité.",
                  "Everything looks normal for now. You can ask me for a summary of your business."),
            StylesPages::texte(13, 0, QColor::fromRgb(ModuleTheme::onSurfaceVariant)));
        vide->setObjectName(QStringLiteral("zelvan-ia-alerts-empty"));
        l->addWidget(vide);
        return carte;
    }
    // Eight insights give five cards and the button that shows the rest; exactly five give five
    // cards and no button.
    const qsizetype nombre = m_toutesLesAlertes ? m_insights.size() : qMin<qsizetype>(5, m_insights.size());
    for (qsizetype i = 0; i < nombre; ++i)
        l->addWidget(construireCarteInsight(m_insights.at(i)));
    if (!m_toutesLesAlertes && m_insights.size() > 5) {
        auto* tout =
            new ZelvanButton(ZelvanButton::Genre::Texte, selon("Voir toutes les alertes", "View all alerts"));
        tout->setObjectName(QStringLiteral("zelvan-ia-alerts-all"));
        tout->setAccessibleName(tout->text());
        connect(tout, &QAbstractButton::clicked, this, [this] {
            // Stays set until the session changes, so a refresh keeps the list unfolded.
            m_toutesLesAlertes = true;
            actualiserAlertes();
        });
        l->addWidget(tout, 0, Qt::AlignLeft);
    }
    return carte;
}

QWidget* ZelvanIaPage::construireCarteInsight(const AssistantZelvanInsight& insight) {
    auto* carte = new Card;
    carte->setObjectName(QStringLiteral("zelvan-ia-insight"));
    carte->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    const QColor couleur = couleurSeverite(insight.severite);
    auto* l = carte->contenu();
    auto* entete = new ::QHBoxLayout;
    auto* badge = libelleTexte(libelleSeverite(insight.severite), StylesPages::texte(11, 800, couleur));
    badge->setObjectName(QStringLiteral("zelvan-ia-insight-severity"));
    entete->addWidget(badge);
    auto* titre =
        libelleTexte(insight.titre, StylesPages::texte(14, 700, QColor::fromRgb(ModuleTheme::onSurface)));
    titre->setObjectName(QStringLiteral("zelvan-ia-insight-title"));
    entete->addWidget(titre, 1);
    l->addLayout(entete);
    auto* message =
        libelleTexte(insight.message, StylesPages::texte(13, 0, QColor::fromRgb(ModuleTheme::onSurface)));
    message->setObjectName(QStringLiteral("zelvan-ia-insight-message"));
    l->addWidget(message);
    auto* pourquoi = new ExpandableSection;
    pourquoi->setTitre(selon("Pourquoi ?", "Why?"));
    pourquoi->setOuvert(false);
    pourquoi->contenuSection()->addWidget(libelleTexte(
        insight.detail, StylesPages::texte(12, 0, QColor::fromRgb(ModuleTheme::onSurfaceVariant))));
    l->addWidget(pourquoi);
    // The button needs both a target to open and a text to carry; an insight with only one of them
    // is shown without it.
    if (insight.cible && insight.action) {
        auto* bouton = new ZelvanButton(ZelvanButton::Genre::Texte, *insight.action);
        bouton->setObjectName(QStringLiteral("zelvan-ia-insight-action"));
        bouton->setAccessibleName(*insight.action);
        // Copied for the click handler: the insight is a reference into m_insights, which the next
        // analysis replaces.
        const QString cible = *insight.cible;
        connect(bouton, &QAbstractButton::clicked, this, [this, cible] { ouvrirCible(cible); });
        l->addWidget(bouton, 0, Qt::AlignLeft);
    }
    return carte;
}

// The suggestions come from the current engine, so they are asked for again at each rebuild.
QWidget* ZelvanIaPage::construireSuggestions() {
    auto* bloc = new QWidget;
    auto* l = new QVBoxLayout(bloc);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(libelleTexte(selon("Questions rapides", "Quick questions"),
                              StylesPages::texte(14, 700, QColor::fromRgb(ModuleTheme::onSurface))));
    auto* puces = new ::QHBoxLayout;
    puces->setSpacing(8);
    for (const QString& suggestion : m_service->suggestionsRapides()) {
        auto* puce = new ZelvanButton(ZelvanButton::Genre::Contour, libelleSuggestion(suggestion));
        puce->setObjectName(QStringLiteral("zelvan-ia-chip"));
        puce->setIcone(G::Eclair);
        puce->setAccessibleName(puce->text());
        puce->setEnabled(!m_enAnalyse);
        // Captures the engine's own wording and not the translated label. Text being typed is
        // dropped before the quick question is sent.
        connect(puce, &QAbstractButton::clicked, this, [this, suggestion] {
            m_champ->clear();
            envoyer(suggestion);
        });
        puces->addWidget(puce);
    }
    puces->addStretch(1);
    l->addLayout(puces);
    return bloc;
}

// Makes a row holding one card, on the right for the user and on the left for the assistant. The
// row is what enters the list, which lets the card be narrower than the column.
QWidget* ZelvanIaPage::construireBulle(const ZelvanIaMessage& m) {
    auto* rangee = new QWidget;
    auto* h = new ::QHBoxLayout(rangee);
    h->setContentsMargins(0, 0, 0, 0);
    auto* bulle = new Card;
    bulle->setObjectName(m.estUtilisateur ? QStringLiteral("zelvan-ia-user-bubble")
                                          : QStringLiteral("zelvan-ia-assistant-bubble"));
    bulle->setCouleurs(m.estUtilisateur ? CouleursPages::couleur(CouleursPages::bleuPale)
                                        : CouleursPages::couleur(CouleursPages::grisIndisponible),
                       Qt::transparent);
    bulle->setMaximumWidth(620);
    auto* texte = libelleTexte(m.texte, StylesPages::texte(14, 0, QColor::fromRgb(ModuleTheme::onSurface)));
    texte->setObjectName(QStringLiteral("zelvan-ia-bubble-text"));
    texte->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bulle->contenu()->addWidget(texte);
    // Questions and the greeting are stored without a target, so they get no button; an answer
    // needs both the target and its label.
    if (m.cible && m.libelleCible) {
        auto* bouton = new ZelvanButton(ZelvanButton::Genre::Texte, *m.libelleCible);
        bouton->setObjectName(QStringLiteral("zelvan-ia-navigation"));
        bouton->setIcone(G::Chevron);
        bouton->setAccessibleName(*m.libelleCible);
        // The target and the proposal are copied because the message belongs to m_messages, which
        // may be cleared or move its items while the bubble is still on screen.
        const QString cible = *m.cible;
        const auto preparation = m.preparation;
        connect(bouton, &QAbstractButton::clicked, this,
                [this, cible, preparation] { ouvrirCible(cible, preparation); });
        bulle->contenu()->addWidget(bouton, 0, Qt::AlignLeft);
    }
    if (m.estUtilisateur) {
        // The stretch takes the free width on the left and pushes the question to the right edge.
        h->addStretch(1);
        h->addWidget(bulle);
    } else {
        // An answer reads better on its whole width, up to the bubble's bound.
        h->addWidget(bulle, 1);
        h->addStretch(0);
    }
    return rangee;
}

// Returned without being recorded: the caller keeps it in m_chargement, which
// retirerBulleChargement() relies on to take it out of the list when the answer comes.
QWidget* ZelvanIaPage::construireBulleChargement() {
    auto* rangee = new QWidget;
    rangee->setObjectName(QStringLiteral("zelvan-ia-loading-bubble"));
    auto* h = new ::QHBoxLayout(rangee);
    h->setContentsMargins(0, 0, 0, 0);
    auto* roue = new CircularProgress(18);
    h->addWidget(roue);
    h->addWidget(libelleTexte(selon("Analyse en cours…", "Analyzing…"),
                              StylesPages::texte(13, 0, QColor::fromRgb(ModuleTheme::onSurfaceVariant))));
    h->addStretch(1);
    return rangee;
}

} // namespace zelvan
