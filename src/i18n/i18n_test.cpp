/*
 * Checks how locale text becomes a language, when a text or an error settles on one, how the
 * environment is read, and that readers and writers on many threads get whole values. The language
 * belongs to the process, so the fixture sets it to English around each test. The environment does
 * too, so EnvGuard saves the three variables and puts them back when its test ends.
 */
#include "i18n/i18n.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kestrova::i18n {
namespace {

// Built during static initialization, while the language is still English; the later Portuguese
// text shows that it was not fixed then.
const base::Error ErrNoPDF = E("no PDF found", "nenhum PDF encontrado");

// Both ends reset the language, so a test neither inherits one nor leaves one behind.
class I18nTest : public ::testing::Test {
 protected:
  void SetUp() override { Set("en"); }
  void TearDown() override { Set("en"); }
};

TEST_F(I18nTest, NormalizeTable) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"pt", "pt-BR"},          {"  pt \t", "pt-BR"},   {"PT", "pt-BR"},
      {"pt_BR.UTF-8", "pt-BR"}, {"pt-PT", "pt-BR"},     {"pt.utf8", "pt-BR"},
      {"pt-BR", "pt-BR"},       {"pt-", "pt-BR"},       {"\u00a0pt\u3000", "pt-BR"},
      {"", "en"},               {"ptx", "en"},          {"portuguese", "en"},
      {"es_ES", "en"},          {"en-US", "en"},        {"p", "en"},
      {"xpt", "en"},            {"pt BR", "en"},        {"  ", "en"},
  };
  for (const Case& c : cases) EXPECT_EQ(Normalize(c.in), c.want) << '"' << c.in << '"';
}

TEST_F(I18nTest, SetCurrentIsPTAndT) {
  EXPECT_EQ(Current(), "en");
  EXPECT_FALSE(IsPT());
  EXPECT_EQ(T("yes", "sim"), "yes");
  Set("pt_BR.UTF-8");
  EXPECT_EQ(Current(), "pt-BR");
  EXPECT_TRUE(IsPT());
  EXPECT_EQ(T("yes", "sim"), "sim");
  Set("fr_FR");  // anything else is English
  EXPECT_EQ(Current(), "en");
  Set(" PT ");
  EXPECT_EQ(Current(), "pt-BR");
  Set("");
  EXPECT_EQ(Current(), "en");
}

TEST_F(I18nTest, ErrorReadsTheLanguageAtEachCall) {
  const base::Error local = E("disk full", "disco cheio");
  EXPECT_EQ(ErrNoPDF.Message(), "no PDF found");
  // %v puts the error's text of this moment into the string, so a later Set cannot change it.
  const std::string before = Sprintf("file %q: %v", "arquivo %q: %v", "cv.pdf", ErrNoPDF);
  const base::Error made_en = Errorf("read: %w", "leitura: %w", local);
  Set("pt-BR");
  EXPECT_EQ(ErrNoPDF.Message(), "nenhum PDF encontrado");
  EXPECT_EQ(local.Message(), "disco cheio");
  // Texts and formatted errors keep the language they were made in.
  EXPECT_EQ(before, "file \"cv.pdf\": no PDF found");
  EXPECT_EQ(made_en.Message(), "read: disk full");
  EXPECT_EQ(Sprintf("file %q: %v", "arquivo %q: %v", "cv.pdf", ErrNoPDF),
            "arquivo \"cv.pdf\": nenhum PDF encontrado");
  Set("en");
  EXPECT_EQ(local.Message(), "disk full");
  // Each E is its own identity, whatever the texts.
  EXPECT_FALSE(base::Is(E("no PDF found", "nenhum PDF encontrado"), ErrNoPDF));
  // Wrapping adds "import" to the text but keeps the identity in the chain.
  EXPECT_TRUE(base::Is(base::Wrap(ErrNoPDF, "import"), ErrNoPDF));
}

TEST_F(I18nTest, ErrorfKeepsWrappedCausesMatchable) {
  const base::Error fixed = base::Error::New("pdf: encrypted");
  const base::Error en = Errorf("could not read PDF: %w", "não foi possível ler o PDF: %w", fixed);
  EXPECT_EQ(en.Message(), "could not read PDF: pdf: encrypted");
  EXPECT_TRUE(base::Is(en, fixed));
  Set("pt");
  // Two levels deep: Wrap puts "a.pdf" before the bilingual text, and Is must still reach ErrNoPDF
  // through both.
  const base::Error pt = Errorf("could not read PDF: %w", "não foi possível ler o PDF: %w",
                                base::Wrap(ErrNoPDF, "a.pdf"));
  EXPECT_EQ(pt.Message(), "não foi possível ler o PDF: a.pdf: nenhum PDF encontrado");
  EXPECT_TRUE(base::Is(pt, ErrNoPDF));
  // %v formats a cause but does not wrap it.
  EXPECT_FALSE(base::Is(Errorf("x: %v", "x: %v", fixed), fixed));
  EXPECT_EQ(Sprintf("%d of %d", "%d de %d", 2, 3), "2 de 3");
}

// Sets, clears or restores environment variables for one test.
class EnvGuard {
 public:
  // Copies each value, because setenv may invalidate the pointer getenv returned. An unset name
  // leaves its slot empty, which the destructor tells from a variable that was set to an empty
  // text.
  EnvGuard() {
    for (size_t i = 0; i < kNames.size(); ++i) {
      if (const char* v = std::getenv(kNames[i])) saved_[i] = v;
    }
  }
  ~EnvGuard() {
    for (size_t i = 0; i < kNames.size(); ++i) {
      if (saved_[i]) {
        setenv(kNames[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(kNames[i]);
      }
    }
  }
  // nullptr unsets.
  void Put(const char* lc_all, const char* lc_messages, const char* lang) {
    const char* values[] = {lc_all, lc_messages, lang};
    for (size_t i = 0; i < kNames.size(); ++i) {
      if (values[i]) {
        setenv(kNames[i], values[i], 1);
      } else {
        unsetenv(kNames[i]);
      }
    }
  }

 private:
  static constexpr std::array<const char*, 3> kNames = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::array<std::optional<std::string>, 3> saved_;
};

TEST_F(I18nTest, FromEnvTable) {
  struct Case {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    const char* want;
  };
  // "C.UTF-8" is passed over and LANG decides, but "de_DE.UTF-8" does state a choice and gives
  // "en", not the empty text.
  const Case cases[] = {
      {"C.UTF-8", nullptr, "pt_BR.UTF-8", "pt-BR"},
      {"", "POSIX", "C", ""},
      {nullptr, nullptr, "de_DE.UTF-8", "en"},
      {nullptr, nullptr, nullptr, ""},
      {"pt_BR", "en_US", "en_US", "pt-BR"},      // LC_ALL first
      {nullptr, "pt_PT.UTF-8", "en_US", "pt-BR"},  // then LC_MESSAGES
      {"C", "", "en_GB.UTF-8", "en"},
      {"C.", nullptr, "pt", "pt-BR"},
      // Only the exact "C" and "POSIX" are skipped; other text is a locale.
      {"c", nullptr, "pt", "en"},
      {"POSIX.UTF-8", nullptr, "pt", "en"},
  };
  EnvGuard guard;
  for (const Case& c : cases) {
    // Put sets or clears all three, so nothing is left from the case before.
    guard.Put(c.lc_all, c.lc_messages, c.lang);
    EXPECT_EQ(FromEnv(), c.want) << (c.lc_all ? c.lc_all : "-") << " / "
                                 << (c.lc_messages ? c.lc_messages : "-") << " / "
                                 << (c.lang ? c.lang : "-");
  }
  // Reading the environment never changes the language.
  Set("pt-BR");
  guard.Put("", "POSIX", "C");
  EXPECT_EQ(FromEnv(), "");
  EXPECT_EQ(Current(), "pt-BR");
  guard.Put(nullptr, nullptr, "en_US");
  EXPECT_EQ(FromEnv(), "en");
  EXPECT_EQ(Current(), "pt-BR");
}

TEST_F(I18nTest, SetAndReadFromManyThreads) {
  constexpr int kWriters = 4;
  constexpr int kReaders = 4;
  constexpr int kRounds = 20000;
  std::atomic<bool> bad{false};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([w] {
      // The parity of i + w makes neighbouring writers start with different languages: w = 0 with
      // "en_US", w = 1 with "pt_BR.UTF-8".
      for (int i = 0; i < kRounds; ++i) Set((i + w) % 2 ? "pt_BR.UTF-8" : "en_US");
    });
  }
  for (int r = 0; r < kReaders; ++r) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        const std::string& code = Current();
        const std::string msg = ErrNoPDF.Message();
        const std::string_view t = T("yes", "sim");
        // Both formats are equal, so the result is known whichever language is current.
        const std::string s = Sprintf("n=%d", "n=%d", i);
        // The reads above may see different languages, as a writer can step in between them; each
        // is therefore checked alone.
        if ((code != "en" && code != "pt-BR") ||
            (msg != "no PDF found" && msg != "nenhum PDF encontrado") ||
            (t != "yes" && t != "sim") || s != base::Sprintf("n=%d", i)) {
          bad = true;
        }
      }
    });
  }
  // Joined before bad is read and before it goes out of scope, as the readers hold a reference to
  // it.
  for (std::thread& t : threads) t.join();
  EXPECT_FALSE(bad);
  Set("pt-BR");
  EXPECT_EQ(Current(), "pt-BR");  // the last Set wins once the writers are done
}

}  // namespace
}  // namespace kestrova::i18n
