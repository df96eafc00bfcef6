
//Vindra Program Template Plugin
//QVL2Java Compiler Version v1.72 20050106

package plumex.korvalde.templates.progs_Order;

import plumex.korvalde.kernel.*;
import plumex.korvalde.ws.tools.*;
import java.util.*;


public class TSplitProgProgram extends Program
{

public String getQVL()
{
  return "<PROGRAM NAME=\"SplitProg\"/>";
}

public String getName()
{
  return "SplitProg";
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
  +"<count>"
  +XMLUtils.Element.countChildren("<xml>"+Input.get("codes")+"</xml>")
  +"</count><x>"
  +Input.get("items") //unsupported filter upper

  +"</x>";
  Job.setCommand("SOAP","http://localhost/split",command);
  command = ""
  +"echo "
  +Input.get("tag") //unsupported filter lower
;
  Job.setCommand("UNIX","any",command);


Job.setExpectOutput(true);

}
}
