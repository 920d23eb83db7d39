#pragma once

#include "assistant/assistant_zelvan_insight.h"
#include "assistant/zelvan_ia_service.h"
#include "ui/page.h"
#include "ui/page_services.h"

#include <QList>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace zelvan {

class AssistantZelvanProactiveService;
class ZelvanButton;
class ZelvanModuleScaffold;

// One bubble of the conversation.
struct ZelvanIaMessage {
    QString texte;
    bool estUtilisateur = false;
    std::optional<QString> cible;
    std::optional<QString> libelleCible;
    std::optional<AssistantZelvanPreparationReapprovisionnement> preparation;
};

// The assistant's chat: an introduction, the alerts to watch, quick questions, the
// conversation and the input. Each question goes to the engine on the database worker, one
// at a time; an answer may offer to open the page it speaks of, the supplier order prefilled
// with a restocking proposal included. Every text the assistant shows is plain text: a
// customer's or a product's name never becomes markup.
class ZelvanIaPage : public Page {
    Q_OBJECT
public:
    // The page of a target ("ventes", "produits"…) and the supplier order with its proposal;
    // null when there is none to open.
    struct Ouvertures {
        std::function<QWidget*(const QString& cible)> page;
        std::function<QWidget*(const AssistantZelvanPreparationReapprovisionnement& proposition)> commande;
    };

    ZelvanIaPage(PageServices& services, Ouvertures ouvertures, QWidget* parent = nullptr);
    ~ZelvanIaPage() override;

    // Sends the field's text, or `question` when given; false when nothing was sent (blank,
    // or an answer is awaited).
    bool envoyer(const std::optional<QString>& question = std::nullopt);
    void effacerConversation();
    void chargerConseils(bool actualiser = false);
    // Opens the page of `cible` when the user may; otherwise shows the refusal.
    void ouvrirCible(
        const QString& cible,
        const std::optional<AssistantZelvanPreparationReapprovisionnement>& preparation = std::nullopt);

    const QList<ZelvanIaMessage>& messages() const { return m_messages; }
    const QList<AssistantZelvanInsight>& insights() const { return m_insights; }
    bool enAnalyse() const { return m_enAnalyse; }
    bool chargementAlertes() const { return m_chargementAlertes; }
    QLineEdit* champ() const { return m_champ; }

    static QString libelleSuggestion(const QString& suggestion);
    static QString libelleSeverite(AssistantZelvanInsightSeverity severite);

protected:
    void retranslate() override;

private:
    // The greeting alone; the engine forgets the conversation when `oublierContexte`.
    void reinitialiserConversation(bool oublierContexte = true);
    void sessionChangee();
    void reconstruire();
    // Lays the column out on the next turn of the event loop (once however often it is asked).
    void planifierReconstruction();
    // The column is laid out and no new layout is awaited: a bubble may be added to it.
    bool colonnePrete() const;
    void ajouterReponse();
    // A question, its answer and the alerts change their own part of the list: the rest,
    // already laid out, stays.
    void actualiserSaisie();
    void actualiserAlertes();
    void ajouterBulle(QWidget* bulle);
    void retirerBulleChargement();
    QWidget* construireAlertes();
    QWidget* construireCarteInsight(const AssistantZelvanInsight& insight);
    QWidget* construireSuggestions();
    QWidget* construireBulle(const ZelvanIaMessage& message);
    QWidget* construireBulleChargement();
    void defilerEnBas();

    PageServices& m_services;
    Ouvertures m_ouvertures;
    // The engine and the insights are shared with the worker's task that uses them: a page
    // closed, or a session changed, while a question or an analysis runs leaves that task its
    // own objects until it ends. The UI thread never resets what a task may still be using: a
    // new session gets a new engine, and the insights forget their list on the worker.
    std::shared_ptr<ZelvanIaService> m_service;
    std::shared_ptr<AssistantZelvanProactiveService> m_proactif;
    // Counts the session changes: an answer or an analysis launched before the last one
    // belongs to the previous user and is never shown.
    quint64 m_session = 0;
    // The session of the last analysis asked: the first one asked after a change forgets the
    // list kept for the previous session.
    quint64 m_sessionAnalysee = 0;
    QList<ZelvanIaMessage> m_messages;
    QList<AssistantZelvanInsight> m_insights;
    bool m_toutesLesAlertes = false;
    bool m_enAnalyse = false;
    bool m_chargementAlertes = true;
    bool m_suivreFin = false;
    bool m_reconstructionPrevue = false;

    ZelvanModuleScaffold* m_cadre;
    QToolButton* m_effacer;
    QScrollArea* m_defilement;
    QVBoxLayout* m_colonne;
    QWidget* m_contenu = nullptr;
    QVBoxLayout* m_liste = nullptr;
    QWidget* m_alertes = nullptr;
    QWidget* m_suggestions = nullptr;
    QWidget* m_chargement = nullptr;
    QLineEdit* m_champ;
    ZelvanButton* m_envoyer;
};

} // namespace zelvan
