
//Vindra Program Template Plugin
//QVL2Java Compiler Version v1.72 20050106

package plumex.korvalde.templates.progs;

import plumex.korvalde.kernel.*;
import plumex.korvalde.ws.tools.*;
import java.util.*;


public class TAuditProgram extends Program
{

public String getQVL()
{
  return "<PROC NAME=\"Audit\"/>";
}

public String getName()
{
  return "Audit";
}

public String getCompileDate()
{
  return "2005-01-06 12:00:00.000";
}

public void SetupJob(IJob Job)
 {
  Job.setCommand("ZAVRO","any",null);
 }
}
