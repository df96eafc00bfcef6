
//Vindra Program Template Plugin
//QVL2Java Compiler Version v1.72 20050106

package plumex.korvalde.templates.progs_Order;

import plumex.korvalde.kernel.*;
import plumex.korvalde.ws.tools.*;
import java.util.*;


public class TNotifyProgProgram extends Program
{

public String getQVL()
{
  return "<PROGRAM NAME=\"NotifyProg\"/>";
}

public String getName()
{
  return "NotifyProg";
}

public String getCompileDate()
{
  return "2005-01-06 12:00:00.000";
}

public void SetupJob(IJob Job)
{
  Map Input = Job.getInput();

//setup the commands
  String command;
  command = ""
  +"notify";
  Job.setCommand("UNIX","any",command);


Job.setExpectOutput(false);

}
}
