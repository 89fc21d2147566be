// orva run [--watch] [--player PATH] GAME.xml [PLAYER OPTIONS]: compiles the project and plays
// it at once in `player-runtime-dev` beside orva, which gets the image over a pipe (no file is left
// behind) and reads its data files from the project's folder. With --watch the game keeps
// running: a save of the project or of a file it uses is compiled again and, without errors,
// replaces the running project in the same window; with errors the old one keeps running.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pugixml.hpp>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "authoring/compiler.h"
#include "authoring/trace_names.h"
#include "platform/path_names.h"
#include "tools/commands.h"

extern const char RunHelp[] =
    "  --watch         keep the game running and reload it whenever the project, a PixelData\n"
    "                  File or a data file it reads is saved (compile errors keep the old one)\n"
    "  --player PATH   the player to start (default: 'player-runtime-dev' beside orva, with\n"
    "                  --gl es 'player-runtime-debug')\n"
    "  --Werror        treat warnings as errors\n"
    "  --gl gl|es      the player draws through OpenGL 1.1 (gl, the default) or through the\n"
    "                  engine's own OpenGL 1.1 layer on an OpenGL ES 3.0 context (es)\n"
    "  Options after GAME.xml go to the player: -w window, -f full screen, -s silent,\n"
    "  --record FILE, --replay FILE, --last-frame FILE.png, --frames N (end after N frames),\n"
    "  --trace NAME[,NAME...]: print the named variables or property elements (Lives,\n"
    "  Ship.Position.X, App.Time) on standard error, with the game time, whenever they change\n"
    "  (not with --watch).\n"
    "  Exit status: the player's; 1 when the project has errors.\n";

namespace {

std::string Absolute(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved)) return resolved;
  // A folder that is gone for now keeps an absolute name, so that it is the same folder when back.
  if (!path.empty() && path[0] == '/') return path;
  char here[PATH_MAX];
  return getcwd(here, sizeof here) ? std::string(here) + "/" + path : path;
}

// The player orva run starts unless one is given: `player-runtime-dev` beside orva, the size-built
// runtime with the makers' options (recording, traces, the project pipe...). It draws through
// the system's OpenGL only; `--gl es` starts `player-runtime-debug`, which has the ES layer.
std::string DefaultPlayer(bool openGLES) {
  return FolderOf(OwnProgramPath()) + (openGLES ? "/player-runtime-debug" : "/player-runtime-dev");
}

// A player that cannot be started is said before anything runs, naming the file looked for and,
// for the default one, how to make it.
bool PlayerCanStart(const std::string& player, bool isDefault) {
  struct stat info;
  bool missing = stat(player.c_str(), &info) != 0;
  int failure = errno;
  bool folder = !missing && S_ISDIR(info.st_mode);
  bool notExecutable = !missing && !folder && access(player.c_str(), X_OK) != 0;
  if (!missing && !folder && !notExecutable) return true;
  const char* why = notExecutable ? "it is not executable"
                    : folder      ? "it is a folder"
                    : failure == ENOENT ? "there is no such file"
                                        : std::strerror(failure);
  std::fprintf(stderr, "orva run: cannot start the player '%s': %s\n", player.c_str(), why);
  if (!isDefault) return false;
  std::string build = FolderOf(player);
  if (notExecutable)
    std::fprintf(stderr, "  make it executable with: chmod +x %s\n", player.c_str());
  else if (access((build + "/CMakeCache.txt").c_str(), F_OK) == 0)
    std::fprintf(stderr, "  build it with: cmake --build %s --target %s\n", build.c_str(), BaseName(player).c_str());
  else
    std::fprintf(stderr, "  it comes with orva from the same build and belongs beside it\n");
  std::fprintf(stderr, "  or give a player with --player PATH\n");
  return false;
}

// ---- the files a project uses

// A watched folder and, in it, the names that matter: whole names, and numbered data-file names
// (a data file's name may end in a number the game computes).
struct TWatchSet {
  std::set<std::string> Folders;
  std::set<std::pair<std::string, std::string>> Names;     // folder, name
  std::set<std::pair<std::string, std::string>> Prefixes;  // folder, name before the number

  void AddFile(const std::string& path) {
    std::string absolute = Absolute(FolderOf(path));
    Folders.insert(absolute);
    Names.insert({absolute, BaseName(path)});
  }
  bool Matters(const std::string& folder, const std::string& name) const {
    if (Names.count({folder, name})) return true;
    for (const auto& prefix : Prefixes)
      if (prefix.first == folder && IsNumberedName(name, prefix.second)) return true;
    return false;
  }
};

// The project file, every File attribute (binary data such as PixelData; a File that names a
// component rather than a file only watches a name that never changes) and the data files the
// last good version reads.
TWatchSet FilesOf(const std::string& project, const TDataFiles& data) {
  TWatchSet set;
  set.AddFile(project);
  std::string folder = FolderOf(project);
  for (const TDataFileName& name : data.Names) {
    std::string path = folder + "/" + name.Name;
    std::string absolute = Absolute(FolderOf(path));
    set.Folders.insert(absolute);
    if (name.Numbered)
      set.Prefixes.insert({absolute, BaseName(path)});
    else
      set.Names.insert({absolute, BaseName(path)});
  }
  pugi::xml_document document;
  if (!document.load_file(project.c_str())) return set;
  struct TWalker : pugi::xml_tree_walker {
    TWatchSet* Set;
    std::string Folder;
    bool for_each(pugi::xml_node& node) override {
      if (node.type() != pugi::node_element) return true;
      if (pugi::xml_attribute file = node.attribute("File"); file && file.value()[0])
        Set->AddFile(Folder + "/" + file.value());
      return true;
    }
  } walker;
  walker.Set = &set;
  walker.Folder = folder;
  document.traverse(walker);
  return set;
}

// ---- the player

struct TPlayer {
  pid_t Pid = -1;
  int Pipe = -1;  // orva's end
};

bool SendImage(TPlayer* player, const std::vector<uint8_t>& image) {
  std::vector<uint8_t> framed(4);
  uint32_t length = static_cast<uint32_t>(image.size());
  for (int i = 0; i < 4; ++i) framed[i] = static_cast<uint8_t>(length >> (8 * i));
  framed.insert(framed.end(), image.begin(), image.end());
  size_t done = 0;
  while (done < framed.size()) {
    ssize_t n = write(player->Pipe, framed.data() + done, framed.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // the player has gone; its status tells why
    done += static_cast<size_t>(n);
  }
  return true;
}

bool StartPlayer(TPlayer* player, const std::string& program, const std::string& dataFolder,
                 const std::vector<std::string>& options) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    std::fprintf(stderr, "orva run: cannot make a pipe: %s\n", std::strerror(errno));
    return false;
  }
  std::string fd = std::to_string(ends[0]);
  std::vector<std::string> args = {program, "--project-pipe", fd, "--data-folder", dataFolder};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    std::fprintf(stderr, "orva run: cannot start '%s': %s\n", program.c_str(), std::strerror(errno));
    close(ends[0]);
    close(ends[1]);
    return false;
  }
  if (pid == 0) {
    fcntl(ends[0], F_SETFD, 0);  // the player's end outlives the exec
    signal(SIGPIPE, SIG_DFL);
    // The game is part of this command: when orva is stopped, the game ends with it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    execv(program.c_str(), argv.data());
    std::fprintf(stderr, "orva run: cannot start '%s': %s (give the player with --player)\n", program.c_str(),
                 std::strerror(errno));
    _exit(127);
  }
  close(ends[0]);
  player->Pid = pid;
  EndWithCommand(pid);
  player->Pipe = ends[1];
  return true;
}

int StatusOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

void Forget(TPlayer* player) {
  EndWithCommand(0);
  if (player->Pipe >= 0) close(player->Pipe);
  player->Pipe = -1;
  player->Pid = -1;
}

// What --watch knows of a folder across compiles: the one it watched, and whether the user has
// been told that it went away (said once; watching resumes when it is back).
struct TFolderState {
  dev_t Device = 0;
  ino_t Inode = 0;
  bool Seen = false;
  bool Lost = false;
};
using TFolderStates = std::map<std::string, TFolderState>;

// Watches the folders of `set` and answers when a file that matters has changed and then stayed
// quiet for a moment (editors write, rename and touch a file in several steps), or when the
// player ends (its status in *ended, -1 otherwise).
// One watcher for the whole run, so that a save made while the project compiles is not missed;
// the folders are added again after every compile (a project may name new files). A folder that
// disappears, cannot be read or is replaced by another is looked at again every half second;
// when it is back, that counts as a change.
bool WaitForChange(int watcher, const TWatchSet& set, TPlayer* player, int* ended, TFolderStates* states) {
  *ended = -1;
  std::map<std::string, int> watches;  // folder, watch descriptor (-1 while it cannot be watched)
  bool changed = false;
  int quietMs = 0;
  // (Re)checks one folder: says once that it went away, watches the one now there.
  auto check = [&](const std::string& folder) {
    TFolderState& state = (*states)[folder];
    struct stat info;
    bool there = stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    bool readable = there && access(folder.c_str(), R_OK | X_OK) == 0;
    auto found = watches.find(folder);
    int wd = found == watches.end() ? -1 : found->second;
    bool wasMissing = found != watches.end() && found->second < 0;
    if (!readable) {
      if (state.Seen && !state.Lost)
        std::fprintf(stderr, "orva run: the folder %s %s; watching for it to come back\n", folder.c_str(),
                     there ? "cannot be read" : "is gone");
      state.Lost = state.Seen;
      if (wd >= 0) inotify_rm_watch(watcher, wd);
      watches[folder] = -1;
      return;
    }
    bool same = state.Seen && state.Device == info.st_dev && state.Inode == info.st_ino;
    if (wd >= 0 && same && !state.Lost) return;
    if (wd >= 0) inotify_rm_watch(watcher, wd);
    wd = inotify_add_watch(watcher, folder.c_str(),
                           IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_CREATE | IN_MODIFY |
                               IN_DELETE_SELF | IN_MOVE_SELF);
    watches[folder] = wd;
    if (wd < 0) return;
    if (state.Lost) {
      std::fprintf(stderr, "orva run: the folder %s is back\n", folder.c_str());
      changed = true;
    } else if (state.Seen && !same) {
      std::fprintf(stderr, "orva run: the folder %s was replaced; watching the new one\n", folder.c_str());
      changed = true;
    } else if (wasMissing) {
      changed = true;  // made while watched for: what it holds is new
    }
    if (changed) quietMs = 0;
    state = {info.st_dev, info.st_ino, true, false};
  };
  for (const std::string& folder : set.Folders) check(folder);
  int sinceCheckMs = 0;
  for (;;) {
    if (player->Pid > 0) {
      int status;
      if (waitpid(player->Pid, &status, WNOHANG) == player->Pid) {
        *ended = StatusOf(status);
        Forget(player);
        return false;
      }
    }
    pollfd poller = {watcher, POLLIN, 0};
    int ready = poll(&poller, 1, 50);
    bool recheck = (sinceCheckMs += 50) >= 500;
    if (ready > 0) {
      alignas(inotify_event) char buffer[8192];
      ssize_t n;
      while ((n = read(watcher, buffer, sizeof buffer)) > 0) {
        for (char* p = buffer; p < buffer + n;) {
          auto* event = reinterpret_cast<inotify_event*>(p);
          p += sizeof(inotify_event) + event->len;
          // The folder itself went away or moved: look at once.
          if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) recheck = true;
          if (!event->len) continue;
          for (const auto& [folder, wd] : watches)
            if (wd == event->wd && set.Matters(folder, event->name)) {
              changed = true;
              quietMs = 0;
            }
        }
      }
    } else if (changed && (quietMs += 50) >= 150) {
      return true;
    }
    if (recheck) {
      sinceCheckMs = 0;
      for (const std::string& folder : set.Folders) check(folder);
    }
  }
}

// The player's --trace argument for the names: places in the image, which keeps no names.
bool TraceTargets(const std::string& project, const std::string& names, std::string* argument) {
  std::vector<uint8_t> data;
  std::string error;
  if (!ReadWholeFile(project, &data, &error)) {
    std::fprintf(stderr, "orva run: %s\n", error.c_str());
    return false;
  }
  TCompileOptions compile;
  compile.FileName = project;
  compile.BaseDir = FolderOf(project);
  compile.RequireApplication = true;
  TAuthProject model;
  std::vector<TDiagnostic> errors;
  std::vector<TTraceTarget> targets;
  if (!CompileProjectModel(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), compile, &model,
                           &errors)) {
    ReportErrors(errors);
    return false;
  }
  if (!ResolveTraceNames(&model, names, &targets, &error)) {
    std::fprintf(stderr, "orva run: %s\n", error.c_str());
    return false;
  }
  *argument = TraceArgument(targets);
  return true;
}

}  // namespace

int RunRun(const TCommandLine& line) {
  bool watch = false, warningsAreErrors = false, openGLES = false;
  std::string playerProgram, project;
  std::vector<std::string> options;
  std::string trace;
  for (size_t i = 0; i < line.Rest.size(); ++i) {
    const std::string& arg = line.Rest[i];
    if (arg == "--trace") {
      if (i + 1 >= line.Rest.size()) return UsageError("run", "--trace needs names (NAME[,NAME...])");
      trace += (trace.empty() ? "" : ",") + line.Rest[++i];
    } else if (arg == "--watch") {
      watch = true;
    } else if (arg == "--Werror") {
      warningsAreErrors = true;
    } else if (arg == "--player") {
      if (i + 1 >= line.Rest.size()) return UsageError("run", "--player needs a value");
      playerProgram = line.Rest[++i];
    } else if (arg == "--gl") {
      // The player draws; it is told which way, before or after the project.
      const std::string kind = i + 1 < line.Rest.size() ? line.Rest[++i] : "";
      if (kind != "gl" && kind != "es")
        return UsageError("run", "--gl takes 'gl' (OpenGL 1.1, the default) or 'es' (OpenGL ES 3.0), not '" + kind + "'");
      options.push_back(arg);
      options.push_back(kind);
      openGLES = kind == "es";
    } else if (project.empty() && !arg.empty() && arg[0] != '-') {
      project = arg;
    } else if (project.empty()) {
      return UsageError("run", "unknown option '" + arg + "' before the project (player options come after it)");
    } else {
      options.push_back(arg);
    }
  }
  if (project.empty()) return UsageError("run", "give a text project");
  if (watch)
    for (const std::string& option : options)
      if (option == "--record" || option == "--replay")
        return UsageError("run", option + " replays or records one run of one project; it cannot go with --watch");
  if (watch && !trace.empty()) return UsageError("run", "--trace follows one version of a project; it cannot go with --watch");
  bool defaultPlayer = playerProgram.empty();
  if (defaultPlayer) playerProgram = DefaultPlayer(openGLES);
  if (!PlayerCanStart(playerProgram, defaultPlayer)) return ExitInputError;
  // The player checks its outputs against what it reads itself; the text project and the files
  // it names are known only here.
  auto outputsAreNoInputs = [&](const TDataFiles* data) {
    for (size_t i = 0; i + 1 < options.size(); ++i)
      if (options[i] == "--record" || options[i] == "--last-frame") {
        std::vector<TNamedInput> inputs = ProjectInputs(project);
        inputs.push_back({OwnProgramPath(), "orva itself"});
        if (!OutputIsNoInput("run", options[i + 1], inputs, data)) return false;
      }
    return true;
  };
  if (!outputsAreNoInputs(nullptr)) return ExitInputError;
  std::string dataFolder = Absolute(FolderOf(project));
  // A player that has gone shows in its status, not as a signal that ends orva.
  signal(SIGPIPE, SIG_IGN);

  TPlayer player;
  TCompileResult result = CompileProjectFile(project, true, warningsAreErrors);
  TDataFiles data;
  if (ReportResult(result) != ExitOk) {
    if (!watch) return ExitInputError;
    std::fprintf(stderr, "orva run: waiting for a change to %s\n", project.c_str());
  } else {
    data = GameDataFiles(project, result.Image);
    if (!outputsAreNoInputs(&data)) return ExitInputError;
    if (!trace.empty()) {
      std::string argument;
      if (!TraceTargets(project, trace, &argument)) return ExitInputError;
      options.push_back("--trace");
      options.push_back(argument);
    }
    if (!StartPlayer(&player, playerProgram, dataFolder, options)) return ExitInputError;
    SendImage(&player, result.Image);
  }
  if (!watch) {
    close(player.Pipe);
    int status = 0;
    while (waitpid(player.Pid, &status, 0) < 0 && errno == EINTR) {
    }
    EndWithCommand(0);
    return StatusOf(status);
  }

  int watcher = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watcher < 0) {
    std::fprintf(stderr, "orva run: cannot watch files: %s\n", std::strerror(errno));
    return ExitInputError;
  }
  TFolderStates folders;
  for (;;) {
    int ended = -1;
    TWatchSet set = FilesOf(project, data);
    if (!WaitForChange(watcher, set, &player, &ended, &folders)) {
      if (ended == 0) return ExitOk;  // the player quit: so does orva
      if (ended < 0) return ExitInputError;
      std::fprintf(stderr, "orva run: the game ended with status %d; waiting for a change to start it again\n", ended);
      continue;
    }
    result = CompileProjectFile(project, true, warningsAreErrors);
    if (ReportResult(result) != ExitOk) {
      std::fprintf(stderr, "orva run: %s has errors; %s\n", project.c_str(),
                   player.Pid > 0 ? "the running version stays" : "waiting for a change");
      continue;
    }
    data = GameDataFiles(project, result.Image);
    if (player.Pid < 0 && !StartPlayer(&player, playerProgram, dataFolder, options)) return ExitInputError;
    if (SendImage(&player, result.Image)) std::fprintf(stderr, "orva run: reloaded %s\n", project.c_str());
  }
}
