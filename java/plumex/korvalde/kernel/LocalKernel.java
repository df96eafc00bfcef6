// A minimal in-process kernel for trying out a compiled template. Like the
// server kernel it calls Evaluate for every state change of the process or a
// task, marks a task RUNNING when it is started, runs its job through a job
// handler, puts the job's outputs into Results and makes the task FINISHING
// (or FAILED), until no change and no job is left.
//
//   java -cp vdr.jar:<classes> plumex.korvalde.kernel.LocalKernel <template class>
//        [--instance NAME] [--out TASK.PARAM=VALUE]... [--fail TASK] [PARAM=VALUE]...
//
// --out gives a job output (a VALUE "$x" copies the job's input x), --fail makes
// the jobs of a task fail; a rule for TASK also applies to its chunks. Prints one
// "Start <context>" line per job, then "State <state>" and "Result name=[value]".
package plumex.korvalde.kernel;

import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Deque;
import java.util.HashMap;
import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.TreeMap;

public final class LocalKernel {
  // Runs one job; returns its outputs, or null when the job fails.
  public interface JobHandler {
    Map<String, String> run(TID task, Map<String, String> inputs) throws MemoryException;
  }

  private final Deque<TID> changed = new ArrayDeque<>();
  private final SimpleMemory memory = new SimpleMemory() {
    @Override protected void stateChanged(TID context, State from, State to) { changed.addLast(context); }
  };
  private final SimpleExec exec = new SimpleExec() {
    @Override public synchronized void Start(TID task, Map<String, String> inputs) throws MemoryException {
      super.Start(task, inputs);
      memory.setState(task, State.RUNNING);
    }
  };
  private final Template template;
  private int maxSteps = 100000;
  private int steps;

  public LocalKernel(Template template) {
    this.template = template;
    template.attach(memory, exec);
  }

  public SimpleMemory getMemory() { return memory; }
  public SimpleExec getExec() { return exec; }
  public void setMaxSteps(int steps) { maxSteps = steps; }

  private void evaluate(TID context) throws MemoryException {
    if (++steps > maxSteps) throw new MemoryException("process does not end after " + maxSteps + " evaluations");
    template.Evaluate(context);
  }

  // Runs the process instance to its end; returns its final state.
  public State run(TID process, Map<String, String> params, JobHandler handler) throws MemoryException {
    steps = 0;
    template.SetupImage(process, params);
    changed.clear();
    evaluate(process);
    for (;;) {
      while (!changed.isEmpty()) evaluate(changed.pollFirst());
      SimpleExec.StartedTask s = exec.poll();
      if (s == null) break;
      Map<String, String> out;
      try {
        out = handler.run(s.task, s.inputs);
      } catch (RuntimeException e) {
        out = null;
        memory.Store(new MemoryAddress(s.task, Box.System, Box.StdError), String.valueOf(e.getMessage()));
      }
      template.Results.clear();
      if (out != null) template.Results.putAll(out);
      memory.setState(s.task, out == null ? State.FAILED : State.FINISHING);
    }
    return memory.getState(process);
  }

  public static void main(String[] args) {
    if (args.length < 1) usage("usage: LocalKernel <template class> [--instance NAME] [--out TASK.PARAM=VALUE]... [--fail TASK] [PARAM=VALUE]...");
    String instance = "P1";
    final Map<String, Map<String, String>> outs = new HashMap<>();
    final Set<String> fails = new HashSet<>();
    Map<String, String> params = new HashMap<>();
    for (int i = 1; i < args.length; i++) {
      String a = args[i];
      boolean option = a.equals("--instance") || a.equals("--out") || a.equals("--fail");
      if (option && i + 1 >= args.length) usage("missing value after " + a);
      if (a.equals("--instance")) {
        instance = args[++i];
      } else if (a.equals("--fail")) {
        fails.add(args[++i]);
      } else if (a.equals("--out")) {
        String rule = args[++i];
        int dot = rule.indexOf('.');
        int eq = rule.indexOf('=');
        if (dot <= 0 || eq < dot) usage("bad output rule " + rule);
        outs.computeIfAbsent(rule.substring(0, dot), k -> new TreeMap<>())
            .put(rule.substring(dot + 1, eq), rule.substring(eq + 1));
      } else {
        int eq = a.indexOf('=');
        if (eq <= 0) usage("bad parameter " + a);
        params.put(a.substring(0, eq), a.substring(eq + 1));
      }
    }

    Template t = null;
    try {
      t = (Template) Class.forName(args[0]).getDeclaredConstructor().newInstance();
    } catch (ReflectiveOperationException | ClassCastException e) {
      usage("cannot load template " + args[0] + ": " + e);
    }

    final LocalKernel kernel = new LocalKernel(t);
    JobHandler handler = (task, inputs) -> {
      java.lang.System.out.println("Start " + task);
      List<String> names = new ArrayList<>();
      names.add(task.getName());
      String parent = kernel.memory.Load(new MemoryAddress(task, Box.System, Box.Parent));
      if (parent != null) names.add(parent);
      Map<String, String> result = new HashMap<>();
      for (String n : names) {
        if (fails.contains(n)) return null;
        Map<String, String> rules = outs.get(n);
        if (rules == null) continue;
        for (Map.Entry<String, String> e : rules.entrySet()) {
          String v = e.getValue();
          result.putIfAbsent(e.getKey(), v.startsWith("$") ? inputs.get(v.substring(1)) : v);
        }
      }
      return result;
    };
    try {
      State s = kernel.run(new TID(instance), params, handler);
      java.lang.System.out.println("State " + s);
      for (Map.Entry<String, String> e : new TreeMap<>(t.getResults()).entrySet())
        java.lang.System.out.println("Result " + e.getKey() + "=[" + e.getValue() + "]");
      java.lang.System.exit(s == State.FINISHED ? 0 : s == State.FAILED ? 1 : 2);
    } catch (MemoryException | RuntimeException e) {
      java.lang.System.err.println("kernel error: " + e);
      java.lang.System.exit(3);
    }
  }

  private static void usage(String message) {
    java.lang.System.err.println(message);
    java.lang.System.exit(3);
  }
}
