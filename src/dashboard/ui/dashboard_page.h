#pragma once

#include "assistant/assistant_zelvan_insight.h"
#include "dashboard/statistiques_dashboard.h"
#include "security/role.h"
#include "ui/dernier_gagnant.h"
#include "ui/module_entries.h"
#include "ui/page.h"
#include "ui/page_services.h"
#include "ui/theme/glyphes.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QPointer>
#include <array>
#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace zelvan {

class BoutonElide;
class LibelleElide;
struct EntreeModule;

// The home page of a signed-in user: a title bar naming the establishment, the dark-blue
// navigation panel on the left and, on the right, one column with the greeting, the
// shop's figures, the latest sales and purchases and the assistant's alerts. Its figures
// are read by one background task per load; a load overtaken by a newer one is dropped.
// "dashboard.voir" guards the figures, the lists and the alerts, never the frame: the
// panel and the sign-out are there for every user.
class DashboardPage : public Page {
    Q_OBJECT
public:
    // The pages of other subsystems the home page opens besides the registered entries,
    // handed by the application; an absent one leaves its card without action.
    struct Ouvertures {
        // The expiry alerts, from the steering card.
        std::function<QWidget*()> alertesPeremption;
        // The customer receivables, from the finance card.
        std::function<QWidget*()> creancesClients;
        // The supplier debts, from the finance card.
        std::function<QWidget*()> dettesFournisseurs;
        // The stock valuation, from the stock-value card.
        std::function<QWidget*()> valorisationStock;
        // The assistant's page, from the alerts card.
        std::function<QWidget*()> assistant;
        // The synchronisation status chip of the title bar, which opens the synchronisation
        // page; absent: no chip.
        std::function<QWidget*()> indicateurSynchronisation;
    };

    DashboardPage(PageServices& services, Ouvertures ouvertures, QWidget* parent = nullptr);

    bool droitsRecharges() const { return m_droitsRecharges; }
    // Starts a load; the one started last is the one shown.
    void chargerStatistiques();
    // Pushes `page` and, when it closes, reloads the figures once unless the active context
    // changed meanwhile (its listener has reloaded them then).
    void ouvrirPage(QWidget* page);
    void changerEtablissement();
    // Asks for confirmation, then signs out.
    void demanderDeconnexion();

    bool chargement() const { return m_chargement; }
    std::optional<QString> messageErreur() const { return m_erreur; }
    const StatistiquesDashboard& statistiques() const { return m_stats; }
    int chargementsTermines() const { return m_chargementsTermines; }

    static QString formaterMontant(double montant, const QString& devise);
    static QString dateActivite(const std::optional<QDateTime>& date, const QDateTime& maintenant);
    static QString dashboardRoleLabel(const std::optional<Role>& role);
    static QString dashboardEstablishmentLabel(const std::optional<QString>& nom,
                                               const std::optional<QString>& code);
    // The icon and the colour of an alert of the assistant, by the area it is about.
    static Glyphes::Glyphe iconeAlerte(AssistantZelvanInsightType type);
    static QColor couleurAlerte(AssistantZelvanInsightType type);
    // The alerts card: the empty box without insight, otherwise the first four insights,
    // each with its badge, title and message, divided from the next one.
    // With `voirAnalyse`, a last row offers "Voir l’analyse", which runs it.
    static QFrame* carteAlertes(const QList<AssistantZelvanInsight>& insights,
                                const std::function<void()>& voirAnalyse = {});
    // Most alerts a card shows.
    static constexpr int alertesMax = 4;

protected:
    void retranslate() override;

private:
    void construireDrawer(QVBoxLayout* panneau);
    QWidget* entreeDrawer(const EntreeModule& entree);
    QWidget* boutonEntree(const EntreeModule& entree, QWidget* parent);
    void ordonnerTabulation();
    void contexteModifie();
    void majTitre();
    // The column's parts, in their order. Each is laid out again only when what it shows
    // changed, one part a turn of the event loop.
    enum class Section { salut, etat, ventes, achats, alertes };
    static constexpr int nombreSections = 5;
    void reconstruireContenu();
    // What `section` shows now, written as text ("" when it is absent): equal texts show the
    // same part.
    QString signatureSection(Section section) const;
    QWidget* construireSection(Section section);
    // Lays out the first part whose text changed; false when none did.
    bool construireSectionChangee();
    QWidget* construireSalut();
    QWidget* construireAlertes();
    QWidget* construireStatistiques();
    QWidget* construireErreur();
    QWidget* construireListeActivites(const QString& titre, const QList<ActiviteRecente>& lignes,
                                      const QString& vide, const QColor& accent, bool montante);
    QWidget* titreSection(const QString& texte);
    void deconnecter();

    PageServices& m_services;
    Ouvertures m_ouvertures;
    bool m_droitsRecharges = false;
    bool m_chargement = true;
    std::optional<QString> m_erreur;
    StatistiquesDashboard m_stats;
    DernierGagnant m_chargementStatistiques;
    int m_chargementsTermines = 0;
    QLabel* m_nomApplication;
    BoutonElide* m_etablissement;
    QToolButton* m_actualiser;
    LibelleElide* m_enteteDrawer;
    QPushButton* m_deconnexion;
    // The drawer's entry buttons, so that a change of language reaches their texts.
    QList<QPair<QPointer<QPushButton>, EntreeModule>> m_boutonsEntrees;
    QVBoxLayout* m_entreesDrawer;
    QVBoxLayout* m_colonne;
    QVBoxLayout* m_sectionsColonne;
    struct PartieColonne {
        QWidget* widget = nullptr;
        QString signature;
    };
    std::array<PartieColonne, nombreSections> m_sections;
    bool m_suitePrevue = false;
    // The figures' groups still to lay out, one a turn, in the chain that lays out the parts.
    QList<std::function<void()>> m_groupesEnAttente;
};

} // namespace zelvan
