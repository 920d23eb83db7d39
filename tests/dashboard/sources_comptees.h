/*
 * Stands in for the dashboard's data sources so that a test can set the answers, see which calls
 * were made and make chosen ones fail. Each override passes its own method name and the prepared
 * value to `compter`, which raises that name's counter, throws if the name is in `enPanne`, and
 * otherwise hands the value back. The names are plain strings, so a misspelt entry in `enPanne`
 * has no effect. Counters and recorded arguments build up for the life of the object.
 */
#pragma once

#include "dashboard/sources_statistiques_dashboard.h"

#include <QMap>
#include <QSet>
#include <stdexcept>

namespace zelvan::test {

// Figures' sources that answer what the test put in them and count every call by name;
// a source named in `enPanne` throws instead of answering.
class SourcesComptees : public SourcesStatistiquesDashboard {
public:
    QMap<QString, int> appels;
    QSet<QString> enPanne;
    // Limits received by `recupererHistoriqueVentes` and `recupererAchatsGroupes` together, in
    // call order. They are noted before `compter` runs, so a call that throws leaves its limit
    // here too.
    QList<int> limites;

    qint64 produits = 12;
    qint64 achats = 4;
    qint64 ventes = 9;
    double valeurStock = 15000;
    qint64 stockFaible = 2;
    // The default amounts agree with each other: 100000 - 60000 = 40000, and 40000 - 5000 = 35000.
    StatistiquesFinancieres financieres{100000, 60000, 40000, 5000, 35000, 9, 4, 1};
    QList<VenteGroupe> historique;
    QList<AchatGroupe> achatsGroupes;
    // An id with no entry gives an empty list, because the lookup uses `value(id)`; the same goes
    // for `detailsAchats`.
    QMap<qint64, QList<DetailVente>> detailsVentes;
    QMap<qint64, QList<DetailAchat>> detailsAchats;
    QList<AssistantZelvanInsight> insights;
    QString devise = QStringLiteral("XAF");
    PilotagePeremption pilotage;
    QList<CreanceClient> creances;
    QList<DetteFournisseur> dettes;
    // Arguments of the latest `listerCreances` call, empty until there is one; `listerDettes` does
    // not record its own.
    std::optional<std::pair<qint64, std::optional<qint64>>> porteeCreances;

    int total() const {
        int n = 0;
        for (int v : appels)
            n += v;
        return n;
    }

    qint64 compterProduits() override { return compter(QStringLiteral("compterProduits"), produits); }
    qint64 compterAchats() override { return compter(QStringLiteral("compterAchats"), achats); }
    qint64 compterVentes() override { return compter(QStringLiteral("compterVentes"), ventes); }
    double calculerValeurStock() override {
        return compter(QStringLiteral("calculerValeurStock"), valeurStock);
    }
    qint64 compterStockFaible() override {
        return compter(QStringLiteral("compterStockFaible"), stockFaible);
    }
    StatistiquesFinancieres recupererStatistiquesFinancieres() override {
        return compter(QStringLiteral("recupererStatistiquesFinancieres"), financieres);
    }
    QList<VenteGroupe> recupererHistoriqueVentes(int limite) override {
        limites << limite;
        return compter(QStringLiteral("recupererHistoriqueVentes"), historique.mid(0, limite));
    }
    QList<AchatGroupe> recupererAchatsGroupes(int limite) override {
        limites << limite;
        return compter(QStringLiteral("recupererAchatsGroupes"), achatsGroupes.mid(0, limite));
    }
    QList<DetailVente> recupererDetailsVente(qint64 id) override {
        return compter(QStringLiteral("recupererDetailsVente"), detailsVentes.value(id));
    }
    QList<DetailAchat> recupererDetailsAchat(qint64 id) override {
        return compter(QStringLiteral("recupererDetailsAchat"), detailsAchats.value(id));
    }
    QList<AssistantZelvanInsight> analyserInsights() override {
        // At most five come back: with seven set, the last two are dropped.
        return compter(QStringLiteral("analyserInsights"), insights.mid(0, 5));
    }
    QString chargerDevise() override { return compter(QStringLiteral("chargerDevise"), devise); }
    PilotagePeremption recupererPilotagePeremptions() override {
        return compter(QStringLiteral("recupererPilotagePeremptions"), pilotage);
    }
    QList<CreanceClient> listerCreances(qint64 entrepriseId, std::optional<qint64> etablissementId) override {
        porteeCreances = std::make_pair(entrepriseId, etablissementId);
        return compter(QStringLiteral("listerCreances"), creances);
    }
    QList<DetteFournisseur> listerDettes(qint64, std::optional<qint64>) override {
        return compter(QStringLiteral("listerDettes"), dettes);
    }

private:
    // The count goes up before the throw, so a failed call is counted as well: a first call that
    // fails leaves `appels[nom]` at 1, since `operator[]` starts a new name at 0.
    template <typename T> T compter(const QString& nom, T valeur) {
        ++appels[nom];
        if (enPanne.contains(nom))
            throw std::runtime_error(nom.toStdString() + " en panne");
        return valeur;
    }
};

} // namespace zelvan::test
