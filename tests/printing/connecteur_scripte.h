#pragma once

#include "core/zelvan_exception.h"
#include "printing/i_printer_connector.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>
#include <memory>
#include <optional>

namespace zelvan::test {

// What a scripted printer answers, and what the engine asked of it. Shared by the
// connectors a factory makes, so that the test reads it after the engine dropped them.
struct ScriptImprimante {
    // Nothing: the connection is never answered.
    std::optional<bool> connexion = true;
    // Answer of each send in order (nothing: never answered); past the list, true.
    QList<std::optional<bool>> envois;
    // When each send is answered, in milliseconds; and progress ticks before it.
    int delaiEnvoiMs = 0;
    int ticksProgression = 0;
    int intervalleTicksMs = 0;
    // A connection or send call that throws.
    bool leverALaConnexion = false;
    // Discovery: the devices, one every `intervalleAppareilsMs`, then the end (unless
    // `finRecherche` is false), or a failure.
    QList<ImprimanteDetectee> appareils;
    int intervalleAppareilsMs = 0;
    bool finRecherche = true;
    std::optional<QString> echecRecherche;

    QList<TypeConnexionImprimante> types;
    QList<CibleImprimante> cibles;
    QList<QByteArray> envoyes;
    // Milliseconds since the script's start at which each send and disconnection came.
    QList<qint64> instantsEnvois;
    QList<qint64> instantsDeconnexions;
    int recherches = 0;
    int arrets = 0;
    QElapsedTimer horloge;

    ScriptImprimante() { horloge.start(); }
};

class ConnecteurScripte : public QObject, public IPrinterConnector {
public:
    explicit ConnecteurScripte(std::shared_ptr<ScriptImprimante> script) : m_script(std::move(script)) {}

    void connecter(const CibleImprimante& cible, Reponse reponse) override {
        m_script->cibles << cible;
        if (m_script->leverALaConnexion) {
            throw StateError(QStringLiteral("pilote absent"));
        }
        if (const auto r = m_script->connexion) {
            QTimer::singleShot(0, this, [reponse, ok = *r] { reponse(ok); });
        }
    }

    void envoyer(const QByteArray& octets, std::function<void(qint64)> progression,
                 Reponse reponse) override {
        const qsizetype rang = m_script->envoyes.size();
        m_script->envoyes << octets;
        m_script->instantsEnvois << m_script->horloge.elapsed();
        for (int i = 1; i <= m_script->ticksProgression; ++i) {
            QTimer::singleShot(i * m_script->intervalleTicksMs, this, [progression, i] { progression(i); });
        }
        const std::optional<bool> r = rang < m_script->envois.size() ? m_script->envois.at(rang) : true;
        if (r) {
            QTimer::singleShot(m_script->delaiEnvoiMs, this, [reponse, ok = *r] { reponse(ok); });
        }
    }

    void deconnecter(std::function<void()> fin) override {
        m_script->instantsDeconnexions << m_script->horloge.elapsed();
        QTimer::singleShot(0, this, [fin] { fin(); });
    }

    void rechercher(std::function<void(const ImprimanteDetectee&)> trouvee, std::function<void()> fin,
                    std::function<void(const QString&)> echec) override {
        ++m_script->recherches;
        if (m_script->echecRecherche) {
            QTimer::singleShot(0, this, [echec, texte = *m_script->echecRecherche] { echec(texte); });
            return;
        }
        int delai = 0;
        for (const ImprimanteDetectee& appareil : m_script->appareils) {
            delai += m_script->intervalleAppareilsMs;
            QTimer::singleShot(delai, this, [trouvee, appareil] { trouvee(appareil); });
        }
        if (m_script->finRecherche) {
            QTimer::singleShot(delai + 1, this, [fin] { fin(); });
        }
    }

    void arreterRecherche() override { ++m_script->arrets; }

private:
    std::shared_ptr<ScriptImprimante> m_script;
};

// Makes a scripted connector for every kind but `aucune`, all sharing one script.
class FabriqueScriptee : public FabriqueConnecteursImprimante {
public:
    explicit FabriqueScriptee(std::shared_ptr<ScriptImprimante> script) : m_script(std::move(script)) {}

    std::unique_ptr<IPrinterConnector> creer(TypeConnexionImprimante type) override {
        if (type == TypeConnexionImprimante::aucune) {
            throw ArgumentError(QStringLiteral("Type de connexion absent."));
        }
        m_script->types << type;
        return std::make_unique<ConnecteurScripte>(m_script);
    }

private:
    std::shared_ptr<ScriptImprimante> m_script;
};

} // namespace zelvan::test
