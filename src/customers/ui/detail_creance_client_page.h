#pragma once

#include "customers/client.h"
#include "customers/creance_client.h"
#include "customers/paiement_creance.h"
#include "ui/page.h"

#include <QList>
#include <optional>

class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace zelvan {

class ClientService;
class CreanceClientService;
class SecurityContextService;
class ZelvanButton;
class ZelvanModuleScaffold;

// One receivable with its customer, its figures, its dates and its payments, newest first;
// records a payment while it is owed. The receivable, its payments and its customer are
// read in one background task; a reload keeps the content on screen until the answer.
class DetailCreanceClientPage : public Page {
    Q_OBJECT
public:
    DetailCreanceClientPage(CreanceClientService& creances, ClientService& clients,
                            SecurityContextService& securite, const CreanceClient& creance,
                            QWidget* parent = nullptr);

    void charger();
    void payer();

    bool chargement() const { return m_chargement; }
    const std::optional<QString>& erreur() const { return m_erreur; }
    const CreanceClient& creance() const { return m_creance; }
    const QList<PaiementCreance>& paiements() const { return m_paiements; }
    const std::optional<Client>& client() const { return m_client; }
    ZelvanButton* boutonPayer() const { return m_payer; }
    QToolButton* boutonActualiser() const { return m_actualiser; }
    QLabel* labelErreur() const { return m_labelErreur; }
    int chargementsTermines() const { return m_chargementsTermines; }

protected:
    void retranslate() override;

private:
    void afficher();
    void construireContenu();

    CreanceClientService& m_creances;
    ClientService& m_clients;
    SecurityContextService& m_securite;
    CreanceClient m_creance;
    QList<PaiementCreance> m_paiements;
    std::optional<Client> m_client;
    bool m_chargement = true;
    std::optional<QString> m_erreur;
    int m_chargementsTermines = 0;

    ZelvanModuleScaffold* m_cadre;
    QToolButton* m_actualiser;
    ZelvanButton* m_payer;
    QStackedWidget* m_pile;
    QWidget* m_pageChargement;
    QLabel* m_labelErreur;
    QWidget* m_pageContenu;
    QVBoxLayout* m_contenu;
};

} // namespace zelvan
