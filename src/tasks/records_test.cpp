// The JSON of the backend task records is the wire contract with the
// backend: these tests pin it byte for byte.
#include <gtest/gtest.h>

#include "base/json.h"
#include "tasks/account.h"
#include "tasks/answers.h"
#include "tasks/confirmation.h"
#include "tasks/form_map.h"
#include "tasks/interview.h"
#include "tasks/language.h"
#include "tasks/linkedin.h"
#include "tasks/outreach.h"
#include "tasks/profile_tasks.h"
#include "tasks/scoring.h"
#include "tasks/search.h"
#include "tasks/tailoring.h"
#include "tasks/test_fixtures.h"
#include "tasks/triage.h"

namespace kestrova::tasks {
namespace {

using base::json::Marshal;
using base::json::Unmarshal;
using testing::Golden;
using testing::SmallJob;
using testing::SmallProfile;

template <class T>
std::string JSON(const T& v) {
  base::Result<std::string> r = Marshal(v);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
  return r ? *r : std::string();
}

TEST(ScoreJobRequestTest, EnglishInterfaceLeavesOutLanguageAndSkipReasons) {
  ScoreJobRequest req{.Profile = SmallProfile(), .Job = SmallJob(),
                      .Language = NormalizeLanguage("en_US.UTF-8")};
  EXPECT_EQ(JSON(req), Golden("score_request_en.json"));
}

TEST(ScoreJobRequestTest, PortugueseInterfaceAsksForPortuguese) {
  ScoreJobRequest req{.Profile = SmallProfile(), .Job = SmallJob(), .SkipReasons = true,
                      .Language = NormalizeLanguage("pt_BR.UTF-8")};
  EXPECT_EQ(JSON(req), Golden("score_request_pt.json"));
}

TEST(JobReasonsRequestTest, LanguageOnlyWhenAsked) {
  JobReasonsRequest req{.Profile = SmallProfile(), .Job = SmallJob()};
  std::string en = JSON(req);
  EXPECT_TRUE(en.ends_with(R"("fetchedAt":"0001-01-01T00:00:00Z"}})")) << en;
  req.Language = NormalizeLanguage("pt-BR");
  EXPECT_EQ(JSON(req), en.substr(0, en.size() - 1) + R"(,"language":"pt-BR"})");

  JobReasonsResponse r;
  ASSERT_TRUE(Unmarshal(R"({"reasons":["Go"],"concerns":["on-call"],"score":5})", r));
  EXPECT_EQ(r.Concerns, std::vector<std::string>{"on-call"});
}

TEST(ScoreJobResponseTest, ReadsLenientlyIgnoringUnknownMembersAndNulls) {
  ScoreJobResponse r;
  ASSERT_TRUE(Unmarshal(
      R"({"score":82,"Reasons":["Go"],"concerns":null,"dealbreaker":true,"model":"x","extra":{"a":[1]}})",
      r));
  EXPECT_EQ(r.Score, 82);
  EXPECT_EQ(r.Reasons, std::vector<std::string>{"Go"});
  EXPECT_TRUE(r.Concerns.empty());
  EXPECT_TRUE(r.Dealbreaker);

  // Missing members stay empty; an answer with no members is still a record.
  ScoreJobResponse empty;
  ASSERT_TRUE(Unmarshal("{}", empty));
  EXPECT_EQ(empty.Score, 0);
  EXPECT_EQ(JSON(empty), R"({"score":0,"reasons":[],"concerns":[],"dealbreaker":false})");
}

TEST(ScoreJobResponseTest, RefusesAFractionalScore) {
  ScoreJobResponse r;
  base::Status s = Unmarshal(R"({"score":82.5,"reasons":["a"]})", r);
  ASSERT_FALSE(s);
  EXPECT_TRUE(base::Is(s.error(), base::json::ErrType));
  EXPECT_EQ(r.Reasons, std::vector<std::string>{"a"});  // the rest is still read
}

TEST(TriageJobsRequestTest, GoldenWithCandidateAndPay) {
  TriageJobsRequest req;
  req.Preferences.TargetRoles = {"Backend Engineer"};
  req.Preferences.Seniority = {"senior", "staff"};
  req.Preferences.Locations = {"Brazil"};
  req.Preferences.WorkMode = "remote";
  req.Preferences.SalaryMin = 20000;
  req.Preferences.SalaryCurrency = "BRL";
  req.Preferences.Dealbreakers = "no on-call";
  req.Candidate.Title = "Senior Engineer";
  req.Candidate.YearsExperience = 5.2;
  req.Candidate.FamilyYears = {{"engineering", 5.2}, {"data", 1.4}};
  req.Candidate.Languages = {"English", "Portuguese"};
  req.Jobs.push_back(TriageJob{.ID = "greenhouse:acme:42", .Title = "Staff Engineer", .Company = "Acme",
                               .Location = "Remote", .WorkMode = "remote",
                               .Compensation = jobs::Compensation{.Min = 10000, .Max = 15000,
                                                                  .Currency = "USD", .Interval = "month"},
                               .Excerpt = "Build things & ship."});
  req.Jobs.push_back(TriageJob{.ID = "lever:beta:7", .Title = "Engenheiro", .Company = "Beta",
                               .Location = "São Paulo", .WorkMode = "", .Excerpt = ""});
  req.ExcludeAgencies = true;
  EXPECT_EQ(JSON(req), Golden("triage_request.json"));
}

TEST(TriageJobsRequestTest, CandidateLeftOutOnlyWhenAllItsMembersAreEmpty) {
  TriageJobsRequest req;
  EXPECT_EQ(JSON(req),
            R"({"preferences":{"targetRoles":[],"seniority":[],"locations":[],"workMode":"",)"
            R"("salaryMin":0,"salaryCurrency":"","needsSponsorship":false,"dealbreakers":"",)"
            R"("excludedCompanies":[]},"jobs":[]})");

  req.Candidate.Headline = "Data person";
  std::string text = JSON(req);
  EXPECT_NE(text.find(R"(,"candidate":{"headline":"Data person"},"jobs":[])"), std::string::npos) << text;

  // Each member alone is enough to send the summary.
  TriageCandidate years;
  years.YearsExperience = 0.1;
  EXPECT_EQ(JSON(years), R"({"yearsExperience":0.1})");
  TriageCandidate families;
  families.FamilyYears = {{"data", 2}};
  EXPECT_EQ(JSON(families), R"({"familyYears":{"data":2}})");
  TriageCandidate langs;
  langs.Languages = {"English"};
  EXPECT_EQ(JSON(langs), R"({"languages":["English"]})");
}

TEST(TriageJobsRequestTest, CandidateReadsBack) {
  TriageJobsRequest in;
  in.Candidate.Title = "Analyst";
  in.Candidate.FamilyYears = {{"data", 3.5}};
  TriageJobsRequest out;
  ASSERT_TRUE(Unmarshal(JSON(in), out));
  EXPECT_EQ(out.Candidate, in.Candidate);

  TriageCandidate c;
  c.Title = "kept";
  base::Status s = Unmarshal(R"({"headline":"H","yearsExperience":"five","languages":["English"]})", c);
  ASSERT_FALSE(s);  // a mismatched member is an error ...
  EXPECT_EQ(c.Title, "kept");  // ... and the rest is read as usual
  EXPECT_EQ(c.Headline, "H");
  EXPECT_EQ(c.Languages, std::vector<std::string>{"English"});
}

TEST(TriageJobsResponseTest, ReadsResultsAndTellsRulesFromAI) {
  TriageJobsResponse r;
  ASSERT_TRUE(Unmarshal(R"({"results":[)"
                        R"({"id":"a","verdict":"fail","reason":"agency","decidedBy":"rules","score":3},)"
                        R"({"id":"b","verdict":"fail","decidedBy":"model"},)"
                        R"({"id":"c","verdict":"pass","reason":null,"decidedBy":null}],"usage":{}})",
                        r));
  ASSERT_EQ(r.Results.size(), 3u);
  EXPECT_TRUE(r.Results[0].Failed());
  EXPECT_TRUE(r.Results[0].ByRules());
  EXPECT_TRUE(r.Results[1].Failed());
  EXPECT_FALSE(r.Results[1].ByRules());
  EXPECT_FALSE(r.Results[2].Failed());
  EXPECT_EQ(JSON(r.Results[2]), R"({"id":"c","verdict":"pass","decidedBy":""})");
}

TEST(AnswerRecordsTest, OmittedMembersOfTheQuestionRequests) {
  AnswerQuestionRequest one{.Profile = profile::Profile{}, .Question = "Why us?", .FieldType = "textarea"};
  std::string text = JSON(one);
  EXPECT_TRUE(text.ends_with(R"(},"question":"Why us?","fieldType":"textarea"})")) << text;
  EXPECT_EQ(text.find(R"("job")"), std::string::npos);

  AnswerQuestionsRequest many;
  many.Fields.push_back(AnswerField{.ID = "f1", .Question = "Notice period?", .FieldType = "select",
                                    .Options = {"0", "30"}, .MaxLength = 10, .Optional = true,
                                    .Achievements = {"cut-latency-1a2b3c"}});
  many.Fields.push_back(AnswerField{.ID = "f2", .Question = "Name", .FieldType = "text"});
  many.Job = SmallJob();
  many.Split = true;
  text = JSON(many);
  EXPECT_NE(text.find(R"(,"job":{"id":"greenhouse:acme:42",)"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with(
      R"(,"fields":[{"id":"f1","question":"Notice period?","fieldType":"select","options":["0","30"],)"
      R"("maxLength":10,"optional":true,"achievements":["cut-latency-1a2b3c"]},)"
      R"({"id":"f2","question":"Name","fieldType":"text"}],"split":true})"))
      << text;
  EXPECT_EQ(text.find(R"("resume")"), std::string::npos);
}

TEST(AnswerRecordsTest, ReadsAnswersWithConfidence) {
  AnswerQuestionsResponse r;
  ASSERT_TRUE(Unmarshal(R"({"answers":[{"id":"f1","answer":"30","confidence":0.85,"needsReview":false,)"
                        R"("answered":true},{"id":"f2","answer":"","confidence":0,"answered":false,)"
                        R"("reason":"no data"}]})",
                        r));
  ASSERT_EQ(r.Answers.size(), 2u);
  EXPECT_DOUBLE_EQ(r.Answers[0].Confidence, 0.85);
  EXPECT_TRUE(r.Answers[0].Answered);
  EXPECT_EQ(r.Answers[1].Reason, "no data");
  EXPECT_EQ(JSON(r.Answers[0]),
            R"({"id":"f1","answer":"30","confidence":0.85,"needsReview":false,"answered":true})");
}

TEST(MapFormTest, RequestLeavesOutEmptyAttributes) {
  MapFormRequest req;
  req.Fields.push_back(MapFormField{.ID = "e1", .Kind = "input", .Type = "email", .Label = "E-mail",
                                    .Required = true});
  req.Controls.push_back(MapFormControl{.ID = "b1", .Text = "Next", .Tag = "button", .X = 10, .Y = 400,
                                        .W = 80, .H = 32, .InForm = true});
  EXPECT_EQ(JSON(req),
            R"({"fields":[{"id":"e1","kind":"input","type":"email","label":"E-mail","required":true}],)"
            R"("controls":[{"id":"b1","text":"Next","tag":"button","x":10,"y":400,"w":80,"h":32,)"
            R"("inForm":true}]})");
  MapFormRequest bare;
  EXPECT_EQ(JSON(bare), R"({"fields":[]})");
}

TEST(MapFormTest, ReadsIntentsAndRoles) {
  MapFormResponse r;
  ASSERT_TRUE(Unmarshal(R"({"fields":[{"id":"e1","intent":"email","why":"label"}],"controls":null})", r));
  ASSERT_EQ(r.Fields.size(), 1u);
  EXPECT_EQ(r.Fields[0].Intent, "email");
  EXPECT_TRUE(r.Controls.empty());
}

TEST(ConfirmationTest, RequestAndReply) {
  ClassifyConfirmationRequest req{.PageText = "Thanks!", .Before = "Apply", .URLChanged = true};
  EXPECT_EQ(JSON(req), R"({"pageText":"Thanks!","before":"Apply","urlChanged":true})");
  ClassifyConfirmationResponse r;
  ASSERT_TRUE(Unmarshal(R"({"verdict":"submitted","probability":0.97})", r));
  EXPECT_EQ(r.Verdict, "submitted");
  EXPECT_DOUBLE_EQ(r.Probability, 0.97);
}

TEST(SearchJobsResponseTest, PendingSearch) {
  SearchJobsResponse r;
  ASSERT_TRUE(Unmarshal(R"({"jobs":null,"pages":0,"searches":1,"pending":true,"retryAfterSeconds":15})", r));
  EXPECT_TRUE(r.Pending);
  EXPECT_EQ(r.RetryAfterSeconds, 15);
  EXPECT_EQ(JSON(SearchJobsResponse{}), R"({"jobs":[],"pages":0,"searches":0})");
}

TEST(TailoringTest, TranslationRequestCarriesTheEarlierTailoring) {
  TailorResumeRequest req{.Profile = profile::Profile{}, .Job = SmallJob()};
  std::string plain = JSON(req);
  EXPECT_EQ(plain.find(R"("achievements")"), std::string::npos);
  EXPECT_EQ(plain.find(R"("translation")"), std::string::npos);

  TailorResumeResponse earlier;
  earlier.Resume.Name = "Ana";
  earlier.CoverLetter = "Dear team";
  req.Translation = TailoringTranslation{.Language = "pt-BR", .Source = earlier};
  std::string text = JSON(req);
  EXPECT_TRUE(text.ends_with(
      R"(,"translation":{"language":"pt-BR","source":{"resume":{"name":"Ana","headline":"",)"
      R"("contact":{"email":"","phone":"","location":"","links":[]},"summary":"","experience":[],)"
      R"("education":[],"skills":[],"languages":[],"certifications":[],"keywords":[]},)"
      R"("coverLetter":"Dear team"}}})"))
      << text;
}

TEST(ProfileTasksTest, SuggestionsRequestAndReply) {
  SuggestProfileFieldsRequest req{.Profile = profile::Profile{}, .Fields = {"headline"}, .Language = "pt-BR"};
  EXPECT_TRUE(JSON(req).ends_with(R"(},"fields":["headline"],"language":"pt-BR"})"));
  ReviewProfileRequest review{.Profile = profile::Profile{}};
  EXPECT_TRUE(JSON(review).ends_with(R"("companyLimit":0}}})"));

  SuggestProfileFieldsResponse r;
  ASSERT_TRUE(Unmarshal(R"({"suggestions":[{"field":"skills","values":["Go","SQL"],"from":"resume"},)"
                        R"({"field":"headline","value":"Engineer","values":null}]})",
                        r));
  ASSERT_EQ(r.Suggestions.size(), 2u);
  EXPECT_EQ(JSON(r.Suggestions[0]), R"({"field":"skills","values":["Go","SQL"],"from":"resume"})");
  EXPECT_EQ(JSON(r.Suggestions[1]), R"({"field":"headline","value":"Engineer"})");

  ExtractProfileRequest extract{.Source = "resume", .Text = "Ana\nEngineer"};
  EXPECT_EQ(JSON(extract), R"({"source":"resume","text":"Ana\nEngineer"})");
}

TEST(LinkedInTest, ReplyReadsAndWritesBack) {
  std::string reply = Golden("optimize_linkedin_reply.json");
  OptimizeLinkedInResponse r;
  ASSERT_TRUE(Unmarshal(reply, r));
  ASSERT_TRUE(r.HeadlineExplanation.has_value());
  EXPECT_FALSE(r.AboutExplanation.has_value());
  ASSERT_EQ(r.ExperienceEdits.size(), 2u);
  // The backend's own identity members are read like any other; binding
  // them to roles is the program's job (experience_identity.h).
  EXPECT_EQ(r.ExperienceEdits[1].ExperienceID, "forged");
  r.ExperienceEdits[1].ExperienceID.clear();
  EXPECT_EQ(JSON(r), Golden("optimize_linkedin_written.json"));
}

TEST(LinkedInTest, RequestWithLinkedInProfileAndComplements) {
  OptimizeLinkedInRequest req{.Profile = profile::Profile{}};
  EXPECT_EQ(JSON(req).find(R"("linkedin")"), std::string::npos);
  req.LinkedIn = profile::Profile{};
  req.Complements.push_back(RoleComplement{.Index = 0, .Source = "resume", .Highlights = {}});
  req.Language = "pt-BR";
  std::string text = JSON(req);
  EXPECT_NE(text.find(R"(},"linkedin":{"version":0,)"), std::string::npos);
  EXPECT_TRUE(text.ends_with(
      R"(,"complements":[{"index":0,"source":"resume","highlights":[]}],"language":"pt-BR"})"))
      << text;
}

TEST(OutreachTest, RequestWithAndWithoutJob) {
  DraftOutreachRequest req{.Profile = profile::Profile{},
                           .Recruiter = {.Name = "Bea", .Headline = "Talent", .Company = "Acme",
                                         .ProfileURL = "https://www.linkedin.example/in/bea"}};
  std::string text = JSON(req);
  EXPECT_TRUE(text.ends_with(R"(,"recruiter":{"name":"Bea","headline":"Talent","company":"Acme",)"
                             R"("profileUrl":"https://www.linkedin.example/in/bea"}})"))
      << text;
  req.Kind = "message";
  req.Job = OutreachJob{.Title = "Engineer", .Company = "Acme"};
  req.Language = "pt-BR";
  EXPECT_TRUE(JSON(req).ends_with(R"(},"kind":"message","job":{"title":"Engineer","company":"Acme",)"
                                  R"("applied":false},"language":"pt-BR"})"));
  DraftOutreachResponse r;
  ASSERT_TRUE(Unmarshal(R"({"note":"Hi Bea","message":null})", r));
  EXPECT_EQ(JSON(r), R"({"note":"Hi Bea"})");
}

TEST(InterviewTest, DraftReplyWithDroppedParts) {
  InterviewExperienceResponse r;
  ASSERT_TRUE(Unmarshal(Golden("interview_draft_reply.json"), r));
  EXPECT_EQ(r.Kind, InterviewKindDraft);
  ASSERT_TRUE(r.Draft.has_value());
  EXPECT_EQ(r.Draft->Title, "Cut checkout latency");
  ASSERT_EQ(r.Draft->Metrics.size(), 1u);
  EXPECT_EQ(r.Draft->Metrics[0].Value, "40");
  ASSERT_EQ(r.Dropped.size(), 2u);
  ASSERT_TRUE(r.Dropped[1].Metric.has_value());
  EXPECT_EQ(r.Dropped[1].Metric->Unit, "x");
  EXPECT_FALSE(r.Dropped[0].Metric.has_value());
  EXPECT_EQ(r.Focus.Company, "Acme");
  EXPECT_TRUE(r.Removed.empty());

  InterviewExperienceResponse question;
  ASSERT_TRUE(Unmarshal(R"({"kind":"question","question":"What changed?","draft":null})", question));
  EXPECT_EQ(JSON(question),
            R"({"kind":"question","question":"What changed?","focus":{"company":"","title":"",)"
            R"("project":"","reason":""}})");
}

TEST(InterviewTest, RequestInPortuguese) {
  InterviewExperienceRequest req{.Profile = profile::Profile{},
                                 .Turns = {{.Question = "Q1", .Answer = "A1"}, {.Question = "Q2", .Skipped = true}},
                                 .Language = NormalizeLanguage("pt")};
  EXPECT_TRUE(JSON(req).ends_with(R"(},"bank":[],"turns":[{"question":"Q1","answer":"A1","skipped":false},)"
                                  R"({"question":"Q2","answer":"","skipped":true}],"finish":false,)"
                                  R"("language":"pt-BR"})"));
}

TEST(AccountRecordsTest, SnapshotTravelsAsJSON) {
  ProfileSnapshot snap;
  ASSERT_TRUE(Unmarshal(
      R"({"version":7,"updatedAt":"2026-12-01T10:00:00.5Z","deviceName":"laptop","size":24,)"
      R"("snapshot":{"layers": {"user":{}}, "kv":[1, 2]},"etag":"x"})",
      snap));
  EXPECT_EQ(snap.Version, 7);
  EXPECT_EQ(snap.UpdatedAt.Nanosecond(), 500000000);
  EXPECT_EQ(snap.Snapshot.text, R"({"layers": {"user":{}}, "kv":[1, 2]})");
  EXPECT_EQ(JSON(snap), R"({"version":7,"updatedAt":"2026-12-01T10:00:00.5Z","deviceName":"laptop",)"
                        R"("size":24,"snapshot":{"layers":{"user":{}},"kv":[1,2]}})");

  ProfileSnapshot deleted;
  ASSERT_TRUE(Unmarshal(R"({"version":3,"updatedAt":"2026-12-01T10:00:00Z","deviceName":"","size":0})",
                        deleted));
  EXPECT_EQ(JSON(deleted),
            R"({"version":3,"updatedAt":"2026-12-01T10:00:00Z","deviceName":"","size":0})");

  PutProfileRequest put{.Snapshot = base::json::Raw(R"({"a":"<b>"})"), .DeviceName = "desk"};
  EXPECT_EQ(JSON(put), R"({"snapshot":{"a":"\u003cb\u003e"},"deviceName":"desk"})");
  put.ReplaceDeleted = true;
  put.DeviceName.clear();
  EXPECT_EQ(JSON(put), R"({"snapshot":{"a":"\u003cb\u003e"},"replaceDeleted":true})");
}

TEST(AccountRecordsTest, ConflictMailVocabularyAndErrors) {
  ProfileConflict c;
  ASSERT_TRUE(Unmarshal(R"({"error":"newer copy","code":"version_conflict","current":{"version":9,)"
                        R"("updatedAt":"2026-12-02T08:00:00Z","deviceName":"phone","size":2,"snapshot":{}}})",
                        c));
  EXPECT_EQ(c.Code, CodeVersionConflict);
  EXPECT_EQ(c.Current.Version, 9);
  EXPECT_EQ(c.Current.Snapshot.text, "{}");

  MailPreferences m;
  ASSERT_TRUE(Unmarshal(R"({"categories":{"tips":false,"digest":true}})", m));
  EXPECT_EQ(JSON(m), R"({"categories":{"digest":true,"tips":false}})");

  VocabularyResponse v;
  ASSERT_TRUE(Unmarshal(R"({"items":null})", v));
  EXPECT_EQ(JSON(v), R"({"items":[]})");

  ErrorResponse e;
  ASSERT_TRUE(Unmarshal(R"({"error":"no profile","code":"no_profile","detail":null})", e));
  EXPECT_EQ(e.Code, "no_profile");
  EXPECT_EQ(JSON(ErrorResponse{.Error = "boom"}), R"({"error":"boom"})");
}

}  // namespace
}  // namespace kestrova::tasks
