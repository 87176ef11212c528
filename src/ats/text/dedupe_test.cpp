#include "ats/text/dedupe.h"

#include <gtest/gtest.h>

namespace kestrova::ats {
namespace {

jobs::Job job(std::string company, std::string title, std::string location, std::string department) {
  jobs::Job j;
  j.Company = std::move(company);
  j.Title = std::move(title);
  j.Location = std::move(location);
  j.Department = std::move(department);
  return j;
}

TEST(DedupeKey, Examples) {
  EXPECT_EQ(DedupeKey(job("Acme Inc.", "Data Engineer", "São Paulo, SP", "")),
            "acme|data engineer|sao paulo sp|");
  EXPECT_EQ(DedupeKey(job("", "", "", "")), "|||");
  EXPECT_EQ(DedupeKey(job("Empresa Ltda.", "Analista (Pleno)", "Remote", "TI / Dados")),
            "empresa|analista pleno|remote|ti dados");
  // The same posting written two ways gives one key.
  EXPECT_EQ(DedupeKey(job("ACME, LLC", "DATA ENGINEER ", " são paulo sp", "")),
            DedupeKey(job("Acme Inc.", "Data Engineer", "São Paulo, SP", "")));
}

}  // namespace
}  // namespace kestrova::ats
