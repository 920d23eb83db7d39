#include "banc.h"

#include "platform/fuseau_horaire_processus.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace zelvan::mesure {
namespace {

struct ProgrammeBanc {
    std::string fichier;
    PrincipalBanc principal = nullptr;
};

// Function-local statics: the files register during static initialisation, in any order.
std::map<std::string, ProgrammeBanc>& programmes() {
    static std::map<std::string, ProgrammeBanc> tous;
    return tous;
}

std::map<std::string, std::vector<benchmark::internal::Benchmark*>>& bancsParFichier() {
    static std::map<std::string, std::vector<benchmark::internal::Benchmark*>> tous;
    return tous;
}

void direProgrammes(std::FILE* sortie) {
    for (const auto& [nom, programme] : programmes()) {
        std::fprintf(sortie, "  %s (%zu)\n", nom.c_str(), bancsParFichier()[programme.fichier].size());
    }
}

} // namespace

bool enregistrerPrincipal(const char* nom, const char* fichier, PrincipalBanc principal) {
    programmes()[nom] = ProgrammeBanc{fichier, principal};
    return true;
}

benchmark::internal::Benchmark* garderBanc(const char* fichier, benchmark::internal::Benchmark* banc) {
    bancsParFichier()[fichier].push_back(banc);
    return banc;
}

} // namespace zelvan::mesure

// Runs one benchmark program: the only one linked in, or the one "--banc=<name>" names.
// "--lister" lists the programs with their benchmark counts and fails when one has none.
int main(int argc, char** argv) {
    using namespace zelvan::mesure;
    // The time zone as the program names it at its start: without it every local date read or
    // written looks the zone file up again, which the program does not pay and no benchmark should.
    zelvan::FuseauHoraireProcessus::fixer();
    std::string choisi;
    std::vector<char*> arguments;
    bool lister = false;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strncmp(argv[i], "--banc=", 7) == 0) {
            choisi = argv[i] + 7;
        } else if (i > 0 && std::strcmp(argv[i], "--lister") == 0) {
            lister = true;
        } else {
            arguments.push_back(argv[i]);
        }
    }
    if (lister) {
        direProgrammes(stdout);
        for (const auto& [nom, programme] : programmes()) {
            if (bancsParFichier()[programme.fichier].empty()) {
                std::fprintf(stderr, "%s registers no benchmark\n", nom.c_str());
                return 1;
            }
        }
        return programmes().empty() ? 1 : 0;
    }
    if (choisi.empty() && programmes().size() == 1) {
        choisi = programmes().begin()->first;
    }
    const auto trouve = programmes().find(choisi);
    if (trouve == programmes().end()) {
        std::fprintf(stderr, "Choose a benchmark with --banc=<name>:\n");
        direProgrammes(stderr);
        return 2;
    }
    for (auto& [fichier, bancs] : bancsParFichier()) {
        for (auto* banc : bancs) {
            if (fichier == trouve->second.fichier) {
                benchmark::internal::RegisterBenchmarkInternal(banc);
            } else {
                delete banc;
            }
        }
        bancs.clear();
    }
    arguments.push_back(nullptr);
    return trouve->second.principal(static_cast<int>(arguments.size()) - 1, arguments.data());
}
