// Names of the memory boxes and of the system-box fields. They are plain
// Strings: StdError and RealTime are also keys of a job's output map.
package plumex.korvalde.kernel;

public final class Box {
  private Box() {}

  public static final String Input = "Input";
  public static final String Output = "Output";
  public static final String System = "System";

  public static final String StartTime = "StartTime";
  public static final String Restart = "Restart";
  public static final String Prog = "Prog";
  public static final String Name = "Name";
  public static final String Type = "Type";
  public static final String ChunkID = "ChunkID";
  public static final String Parent = "Parent";
  public static final String MaxRestart = "MaxRestart";
  public static final String isExplosive = "isExplosive";
  public static final String StdError = "StdError";
  public static final String NumTotalChunks = "NumTotalChunks";
  public static final String NumRunningChunks = "NumRunningChunks";
  public static final String NumFinishedChunks = "NumFinishedChunks";
  public static final String NumFailedChunks = "NumFailedChunks";
  public static final String Host = "Host";
  public static final String RealTime = "RealTime";

  // Values of the Type field.
  public static final String Activity = "Activity";
  public static final String SubProcess = "SubProcess";
}
