// Builds process documents for the Java generation tests and benchmark: a
// process is given as its parameters, tasks, control-flow arrows and
// bindings; boxes, views and OIDs are made up from the names.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zqrjava {

// Makes text fit for a double-quoted XML attribute. A single quote may stay as it is, so the
// condition x <> 'stop' becomes x &lt;&gt; 'stop'. A newline has to be a character reference,
// because an XML parser turns a literal one inside an attribute into a space.
inline std::string Esc(const std::string &text) {
  std::string out;
  for (char c : text) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\n': out += "&#10;"; break;
    default: out += c;
    }
  }
  return out;
}

// The defaults let a braced list stay short: {"x"} is a String parameter with an empty value. An
// empty type is kept when given, as in {"u", ""}.
struct TParam {
  TParam(std::string name, std::string type = "String", std::string value = "")
      : Name(std::move(name)), Type(std::move(type)), Value(std::move(value)) {}
  std::string Name;
  std::string Type;
  std::string Value;
};

// The box name serves both as the element and as part of each OID. Only NAME, TYPE and VALUE are
// escaped; owner and parameter name enter the OID raw, so they must hold no markup characters. An
// empty list still gives the empty element.
inline std::string Params(const std::string &owner, const char *box, const std::vector<TParam> &params) {
  std::string out = std::string("<") + box + ">";
  for (const TParam &p : params)
    out += "<PARAM OID=\"" + owner + "_" + box + "_" + p.Name + "\" NAME=\"" + Esc(p.Name) + "\" TYPE=\"" +
           Esc(p.Type) + "\" VALUE=\"" + Esc(p.Value) + "\"/>";
  return out + "</" + box + ">";
}

// OID of a parameter: Param("PROGRAM_Calc", "INBOX", "n").
inline std::string ParamOID(const std::string &owner, const char *box, const std::string &name) {
  // Must spell the OID exactly as Params does, since binds find their parameters by it: owner
  // PROGRAM_Step, box INBOX and name v give PROGRAM_Step_INBOX_v.
  return owner + "_" + box + "_" + name;
}

struct TMethod {
  TMethod(std::string sys, std::string cmd, std::string res = "any")
      : Sys(std::move(sys)), Cmd(std::move(cmd)), Res(std::move(res)) {}
  std::string Sys;
  std::string Cmd;
  std::string Res;
};

// OID "PROGRAM_<name>".
inline std::string Program(const std::string &name, const std::vector<TParam> &in, const std::vector<TParam> &out,
                           const std::vector<TMethod> &methods, int restart = 0) {
  std::string oid = "PROGRAM_" + name;
  std::string x = "<PROGRAM OID=\"" + oid + "\" NAME=\"" + Esc(name) + "\" RESTART=\"" + std::to_string(restart) +
                  "\">" + Params(oid, "INBOX", in) + Params(oid, "OUTBOX", out) + "<ACCESS>";
  // Numbers the methods in list order from 0, so the first one of Calc is PROGRAM_Calc_M0.
  int i = 0;
  for (const TMethod &m : methods)
    x += "<METHOD OID=\"" + oid + "_M" + std::to_string(i++) + "\" SYS=\"" + Esc(m.Sys) + "\" CMD=\"" + Esc(m.Cmd) +
         "\" RES=\"" + Esc(m.Res) + "\"/>";
  return x + "</ACCESS></PROGRAM>";
}

// A non-empty Process makes the task a SUBPROC, whatever Program holds. With both empty it is an
// ACTIVITY without a program.
struct TTask {
  TTask(std::string name, std::string program = "", std::string process = "", std::string cond = "TRUE", int merge = 0)
      : Name(std::move(name)), Program(std::move(program)), Process(std::move(process)), Cond(std::move(cond)),
        Merge(merge) {}
  std::string Name;
  std::string Program;  // program name (ACTIVITY), or
  std::string Process;  // called process name (SUBPROC)
  std::string Cond;
  // Written as MERGE; the compiler tests expect 1 to join the arrows' start conditions with || and
  // 2 with ^.
  int Merge;
};

// Ends are task names, not OIDs; ProcessXML turns them into box OIDs. The compiler tests expect
// Type 3 to start the target on FAILED, 4 on FINISHED or FAILED, 5 on ABORTED, 6 on UNREACHABLE
// and 7 on RUNNING, while 1 starts nothing.
struct TArrow {
  std::string From, To;
  int Type = 0;
};

// A BIND, ends given by OID ("PROC_<p>" for the process, TaskOID(...) for a
// task, "_CONST_" for a constant).
struct TBind {
  // In the tests action 1 explodes the target over the split source and 2 merges the chunks'
  // outputs; aref is the OID of the BINDACTION holding the separator. A srcTyp or destTyp of 1
  // goes with an end in the SYS_ boxes.
  TBind(std::string srcTID, std::string srcPID, std::string destTID, std::string destPID, int action = 0,
        std::string aref = "", int srcTyp = 0, int destTyp = 0)
      : SrcTID(std::move(srcTID)), SrcPID(std::move(srcPID)), DestTID(std::move(destTID)), DestPID(std::move(destPID)),
        Action(action), AREF(std::move(aref)), SrcTyp(srcTyp), DestTyp(destTyp) {}
  std::string SrcTID, SrcPID, DestTID, DestPID;
  int Action;
  std::string AREF;
  int SrcTyp, DestTyp;
};

inline std::string TaskOID(const std::string &process, const std::string &task) { return "T_" + process + "_" + task; }
inline std::string ProcOID(const std::string &process) { return "PROC_" + process; }

struct TProcess {
  std::string Name;
  std::vector<TParam> In, Out;
  std::vector<TTask> Tasks;
  std::vector<TArrow> Arrows;
  std::vector<TBind> Binds;
  // Inserted as raw XML, so the caller must escape attribute values and supply each BINDACTION and
  // CONST that Binds refer to.
  std::string ExtraDataFlow; // CONST and BINDACTION elements
  // False leaves out the whole view, and Arrows with it, which is how the tests provoke the
  // compiler's missing-view error.
  bool ControlFlow = true;
  std::string Author, Desc;
};

inline std::string ProcessXML(const TProcess &p) {
  std::string oid = ProcOID(p.Name);
  std::string x = "<PROC OID=\"" + oid + "\" NAME=\"" + Esc(p.Name) + "\" AUTHOR=\"" + Esc(p.Author) + "\" DESC=\"" +
                  Esc(p.Desc) + "\"><VIEWS>";
  if (p.ControlFlow) {
    x += "<VIEW OID=\"VIEW_" + p.Name + "\" NAME=\"ControlFlow\"><BOXES>";
    // Arrows connect boxes, not tasks, so each task gets a box whose OID is its own with B_ in
    // front and whose REF leads back to it.
    for (const TTask &t : p.Tasks)
      x += "<RBOX OID=\"B_" + TaskOID(p.Name, t.Name) + "\" REF=\"" + TaskOID(p.Name, t.Name) + "\" TYPE=\"" +
           (t.Process.empty() ? "0" : "1") + "\"/>";
    x += "</BOXES><ARROWS>";
    int i = 0;
    for (const TArrow &a : p.Arrows)
      x += "<ARROW OID=\"ARROW_" + p.Name + std::to_string(i++) + "\" ID1=\"B_" + TaskOID(p.Name, a.From) +
           "\" ID2=\"B_" + TaskOID(p.Name, a.To) + "\" TYPE=\"" + std::to_string(a.Type) + "\"/>";
    x += "</ARROWS></VIEW>";
  }
  // Gives the system parameters OIDs that binds can reach, for example SYS_Flows_INBOX_Program to
  // set a task's program.
  x += "</VIEWS><SYSDFW><SYSINTF OID=\"_A_\">" +
       Params("SYS_" + p.Name, "INBOX", {{"Program"}, {"host"}}) +
       Params("SYS_" + p.Name, "OUTBOX", {{"retval"}, {"stdout"}}) + "</SYSINTF></SYSDFW>";
  x += Params(oid, "INBOX", p.In) + Params(oid, "OUTBOX", p.Out) + "<TASKS>";
  for (const TTask &t : p.Tasks) {
    std::string common = "OID=\"" + TaskOID(p.Name, t.Name) + "\" NAME=\"" + Esc(t.Name) + "\" ACT=\"\" COND=\"" +
                         Esc(t.Cond) + "\" MERGE=\"" + std::to_string(t.Merge) + "\"";
    // An activity without a program gets an empty PROGRAMID rather than a bare PROGRAM_ prefix.
    if (t.Process.empty())
      x += "<ACTIVITY " + common + " PROGRAM=\"" + Esc(t.Program) + "\" PROGRAMID=\"" +
           (t.Program.empty() ? "" : "PROGRAM_" + t.Program) + "\"/>";
    else
      x += "<SUBPROC " + common + " PROCESS=\"" + Esc(t.Process) + "\" PROCESSID=\"" + ProcOID(t.Process) + "\"/>";
  }
  x += "</TASKS><DATAFLOW>" + p.ExtraDataFlow;
  int i = 0;
  for (const TBind &b : p.Binds)
    x += "<BIND OID=\"BIND_" + p.Name + std::to_string(i++) + "\" SRCTID=\"" + b.SrcTID + "\" SRCPID=\"" + b.SrcPID +
         "\" SRCTYP=\"" + std::to_string(b.SrcTyp) + "\" DESTTID=\"" + b.DestTID + "\" DESTPID=\"" + b.DestPID +
         "\" DESTTYP=\"" + std::to_string(b.DestTyp) + "\" ACTION=\"" + std::to_string(b.Action) + "\" AREF=\"" +
         b.AREF + "\"/>";
  return x + "</DATAFLOW></PROC>";
}

// Programs are finished elements, as Program returns them. References are not checked here, so a
// called process or program must be passed in as well to be found.
inline std::string Document(const std::vector<TProcess> &processes, const std::vector<std::string> &programs) {
  std::string x = "<ZQR VER=\"1.0\" MAXID=\"100000\"><PROCS>";
  for (const TProcess &p : processes) x += ProcessXML(p);
  x += "</PROCS><PROGRAMS>";
  for (const std::string &p : programs) x += p;
  return x + "</PROGRAMS><RESOURCES/></ZQR>";
}

// A chain of n activities of one program: each after the previous one, its
// input fed by the previous task's output (the first by the process input);
// every tenth task has a condition, every hundredth is explosive.
inline std::string ChainDocument(int n) {
  TProcess p;
  p.Name = "Chain";
  p.ExtraDataFlow = "<BINDACTION OID=\"BA\" SPLIT=\" \"/>";
  p.In = {{"x"}};
  p.Out = {{"y"}};
  for (int i = 0; i < n; ++i) {
    std::string t = "t" + std::to_string(i);
    // Tasks t5, t15, t25 and so on get the condition, which reads both the task's own input v and
    // the process input x.
    p.Tasks.push_back({t, "Step", "", i % 10 == 5 ? "v = 'go' and PROC.x <> 'stop'" : "TRUE"});
    // The same OID for every task, because the parameter belongs to the program; the task OID in
    // the bind tells the targets apart.
    std::string in = ParamOID("PROGRAM_Step", "INBOX", "v");
    if (i == 0) {
      p.Binds.push_back({ProcOID("Chain"), ParamOID(ProcOID("Chain"), "INBOX", "x"), TaskOID("Chain", t), in});
    } else {
      std::string prev = "t" + std::to_string(i - 1);
      p.Arrows.push_back({prev, t, 0});
      // First true for t99, so a chain of fewer than 100 tasks has no explosive one. Its bind
      // splits the output of t98 at spaces through BA.
      bool explosive = i % 100 == 99;
      p.Binds.push_back({TaskOID("Chain", prev), ParamOID("PROGRAM_Step", "OUTBOX", "w"), TaskOID("Chain", t), in,
                         explosive ? 1 : 0, explosive ? "BA" : ""});
    }
  }
  // Needs n of at least 1; with 0 the source would be a task t-1 that was not added.
  p.Binds.push_back({TaskOID("Chain", "t" + std::to_string(n - 1)), ParamOID("PROGRAM_Step", "OUTBOX", "w"),
                     ProcOID("Chain"), ParamOID(ProcOID("Chain"), "OUTBOX", "y")});
  return Document({p}, {Program("Step", {{"v"}}, {{"w"}}, {{"UNIX", "step %v%"}})});
}

} // namespace zqrjava
