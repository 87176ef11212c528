#pragma once
// What the render tests share: a sample résumé, and running a command-line
// tool on some bytes.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/files.h"
#include "platform/cdp/process.h"
#include "resume/resume.h"

namespace kestrova::render::rendertest {

// A résumé with every section, in English or (with "pt-BR") Portuguese.
inline resume::Resume SampleResume(const std::string& language = "en") {
  bool pt = language.starts_with("pt");
  resume::Resume r;
  r.Name = " Ana Souza ";
  r.Headline = pt ? "Engenheira de backend sênior" : "Senior Backend Engineer";
  r.Contact = {.Email = "ana@example.com",
               .Phone = "+55 11 5555-0100",
               .Location = "São Paulo, SP",
               .Links = {{"GitHub", "github.com/ana"}, {"", "https://www.ana.dev/"}}};
  r.Summary = pt ? "Constrói sistemas de pagamento <seguros> & rápidos." : "Builds payment <systems> & pipelines.";
  r.Experience = {
      {.Company = "Pagamentos SA",
       .Title = pt ? "Engenheira principal" : "Staff Engineer",
       .Location = "Remote",
       .Start = "2021-03",
       .Current = true,
       .Bullets = {pt ? "Reduziu o tempo de liquidação em 40%" : "Cut settlement time by 40%", " ",
                   pt ? "Liderou um time de 6" : "Led a team of 6"}},
      {.Company = "Loja Ltda", .Title = pt ? "Engenheira" : "Engineer", .Start = "2017", .End = "2021-02"},
  };
  r.Education = {{.School = "Universidade de São Paulo",
                  .Degree = "BSc",
                  .Field = pt ? "Ciência da Computação" : "Computer Science",
                  .Start = "2012",
                  .End = "2016"}};
  r.Skills = {"Go", " ", "Kubernetes", "PostgreSQL"};
  r.Languages = {{pt ? "Português" : "Portuguese", pt ? "nativo" : "native"}, {pt ? "Inglês" : "English", "C1"}};
  r.Certs = {"CKA"};
  r.Language = language;
  return r;
}

// Runs a tool (an argument vector, never a shell) and gives what it wrote
// to standard output and its exit status.
struct ToolResult {
  std::string out;
  int status = -1;
};
inline ToolResult RunTool(const std::string& path, std::vector<std::string> argv) {
  auto dir = base::TempDir::Make("tool");
  std::string out_path = dir->Join("out.txt");
  int fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  cdp::SpawnRequest s;
  s.path = path;
  s.argv = std::move(argv);
  s.fds = {-1, fd, -1};
  s.new_process_group = false;
  auto pid = cdp::Spawn(s);
  ::close(fd);
  ToolResult r;
  if (!pid) return r;
  int status = 0;
  ::waitpid(*pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = base::ReadFile(out_path).value_or("");
  return r;
}

// Runs a tool on a file holding `bytes`, named `name`: the file's path is
// the last argument.
inline ToolResult RunToolOn(const std::string& path, std::vector<std::string> argv, const std::string& name,
                            const std::string& bytes) {
  auto dir = base::TempDir::Make("toolin");
  std::string in = dir->Join(name);
  if (!base::WriteFileAtomic(in, bytes)) return {};
  argv.push_back(in);
  return RunTool(path, std::move(argv));
}

}  // namespace kestrova::render::rendertest
